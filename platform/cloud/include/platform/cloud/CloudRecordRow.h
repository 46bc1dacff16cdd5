#pragma once

// Reading a record out of a row of the records table. Whatever the server sends is checked
// here, as someone other than this client may have written the row: the decoding reads nothing
// but its arguments, so that it can be fed any bytes.

#include "platform/cloud/CloudRecord.h"

#include <optional>
#include <string_view>
#include <variant>

namespace platform {

// The columns of a row as the server sends them in text form; nothing for an SQL NULL.
struct CloudRecordRow {
    std::optional<std::string_view> recordName;
    std::optional<std::string_view> fields;
    std::optional<std::string_view> owner;
    std::optional<std::string_view> version;
    std::optional<std::string_view> modifiedMicroseconds;
};

// The longest role name the server has (its NAMEDATALEN less one), in bytes.
inline constexpr std::size_t cloudOwnerLimit = 63;

// The record of type `recordType` that the row holds, or why the row is none: a column
// missing, a name or owner that is empty where it must not be, too long or no UTF-8 text,
// fields above cloudRecordFieldsLimit or not a JSON object of texts, a version or time that
// is no whole number of 64 bits.
std::variant<CloudRecord, CloudError> decodeCloudRecordRow(std::string_view recordType,
                                                           const CloudRecordRow& row);

} // namespace platform
