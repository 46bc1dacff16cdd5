/*
 * Turns one row of the records table into a CloudRecord, or into a CloudError that names the first
 * check the row fails. The checks run in a fixed order: a NULL column, then the name, the owner,
 * the size of the fields, the fields' JSON, and last the two numbers. The fields' size is checked
 * before they are parsed. Text checks borrow the JSON encoder, so anything that passes can later
 * be written back as JSON.
 */
#include "platform/cloud/CloudRecordRow.h"

#include "platform/json/Json.h"

#include <charconv>
#include <string>

namespace platform {

namespace {

CloudError unreadable(std::string_view reason)
{
    // Every failure shares this prefix, with the short reason appended.
    return CloudError{"The cloud database holds a record that cannot be read: " +
                      std::string(reason)};
}

// Whether the text is well-formed UTF-8 without a zero byte: the JSON coder refuses to write
// any other text.
bool isText(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    try {
        // The encoded output is thrown away; only whether encoding throws matters.
        json::encodeCompact(json::Value(std::string(text)));
        return true;
    } catch (const json::EncodingError&) {
        return false;
    }
}

bool readInteger(std::string_view text, std::int64_t& value)
{
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must consume the whole text, so "12x", " 12" and "+12" fail. A value outside
    // int64, such as "9223372036854775808", fails with result_out_of_range.
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// Null when the text is no JSON object whose members are all texts.
std::optional<std::map<std::string, std::string>> decodeFields(std::string_view text)
{
    try {
        const json::Value object = json::decode(text);
        if (!object.is_object()) {
            return std::nullopt;
        }
        std::map<std::string, std::string> fields;
        for (const auto& [name, value] : object.items()) {
            // A member that is not a text makes json::as throw, and the catch below turns that
            // into null.
            fields[name] = json::as<std::string>(value, name);
        }
        return fields;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

std::variant<CloudRecord, CloudError> decodeCloudRecordRow(std::string_view recordType,
                                                           const CloudRecordRow& row)
{
    // Any SQL NULL column rejects the row before anything else is looked at.
    if (!row.recordName || !row.fields || !row.owner || !row.version || !row.modifiedMicroseconds) {
        return unreadable("a column is empty");
    }
    // An empty name passes; only its length and its being text are checked.
    if (row.recordName->size() > cloudRecordKeyLimit || !isText(*row.recordName)) {
        return unreadable("its name is too long or no text");
    }
    // The owner, unlike the name, must not be empty.
    if (row.owner->empty() || row.owner->size() > cloudOwnerLimit || !isText(*row.owner)) {
        return unreadable("its owner is no role name");
    }
    // Oversized fields are refused without parsing them, so 65,537 bytes fail even when they are
    // valid JSON.
    if (row.fields->size() > cloudRecordFieldsLimit) {
        return unreadable("its fields are too large");
    }
    std::optional<std::map<std::string, std::string>> fields = decodeFields(*row.fields);
    if (!fields) {
        return unreadable("its fields are no JSON object of texts");
    }
    CloudRecord record;
    // The numbers are parsed straight into the record, which is dropped if either one fails.
    if (!readInteger(*row.version, record.version) ||
        !readInteger(*row.modifiedMicroseconds, record.modifiedMicroseconds)) {
        return unreadable("its version or time is no whole number");
    }
    // The type comes from the caller's argument, because the row carries no type column.
    record.recordType = std::string(recordType);
    record.recordName = std::string(*row.recordName);
    record.fields = std::move(*fields);
    record.owner = std::string(*row.owner);
    return record;
}

} // namespace platform
