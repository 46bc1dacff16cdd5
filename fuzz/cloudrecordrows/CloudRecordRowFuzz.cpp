// Feeds rows of any bytes to the cloud store's row decoder: the records table is shared, so a
// row may have been written by another account's client or by plain SQL. A row taken as a
// record meets every bound the store holds a record to, and a record taken stores back, through
// the same JSON coder and the server's text form of its numbers, as a row that decodes to the
// same record; a row refused gets the store's one error for an unreadable record.
//
// The input: for each of the five columns a byte whose low bit makes it an SQL NULL, then the
// column's text (two bytes of length, then the bytes).

#include "FuzzInput.h"

#include "platform/cloud/CloudRecordRow.h"
#include "platform/json/Json.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using platform::CloudError;
using platform::CloudRecord;
using platform::CloudRecordRow;

constexpr std::string_view recordType = "Match";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "cloudrecordrows: %s\n", what);
        std::abort();
    }
}

std::optional<std::string_view> columnFrom(FuzzInput& input)
{
    const bool isNull = (input.byte() & 1) != 0;
    const std::string_view text = input.text(4096);
    return isNull ? std::nullopt : std::optional(text);
}

// The fields as the store writes them when it saves the record.
std::string encodedFields(const CloudRecord& record)
{
    platform::json::Value object = platform::json::Value::object();
    for (const auto& [name, value] : record.fields) {
        object[name] = value;
    }
    return platform::json::encodeCompact(object);
}

void checkTaken(const CloudRecordRow& row, const CloudRecord& record)
{
    check(row.recordName && row.fields && row.owner && row.version && row.modifiedMicroseconds,
          "a row with an SQL NULL was taken");
    check(record.recordType == recordType, "the record is not of the type asked for");
    check(record.recordName == *row.recordName && record.owner == *row.owner,
          "the record's name or owner is not the row's");
    check(record.recordName.size() <= platform::cloudRecordKeyLimit,
          "a name above the key limit was taken");
    check(!record.owner.empty() && record.owner.size() <= platform::cloudOwnerLimit,
          "an owner that is no role name was taken");
    check(record.recordName.find('\0') == std::string::npos &&
              record.owner.find('\0') == std::string::npos,
          "a text with a zero byte was taken");

    // Written back as the store writes a record, and read as the server would hand it over.
    std::string fields;
    try {
        fields = encodedFields(record);
    } catch (const platform::json::EncodingError&) {
        check(false, "a taken record's fields cannot be written back");
    }
    const std::string version = std::to_string(record.version);
    const std::string modified = std::to_string(record.modifiedMicroseconds);
    const CloudRecordRow storedAgain{record.recordName, fields, record.owner, version, modified};
    const auto decodedAgain = platform::decodeCloudRecordRow(recordType, storedAgain);
    const auto* again = std::get_if<CloudRecord>(&decodedAgain);
    check(again != nullptr, "a taken record does not read back from its own row");
    check(*again == record, "a taken record reads back as another record");
}

void checkRefused(const CloudError& error)
{
    check(error.description.starts_with("The cloud database holds a record that cannot be read: "),
          "a refused row's error is not the unreadable-record error");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    CloudRecordRow row;
    row.recordName = columnFrom(input);
    row.fields = columnFrom(input);
    row.owner = columnFrom(input);
    row.version = columnFrom(input);
    row.modifiedMicroseconds = columnFrom(input);
    const auto decoded = platform::decodeCloudRecordRow(recordType, row);
    if (const auto* record = std::get_if<CloudRecord>(&decoded)) {
        checkTaken(row, *record);
    } else {
        checkRefused(std::get<CloudError>(decoded));
    }
    return 0;
}
