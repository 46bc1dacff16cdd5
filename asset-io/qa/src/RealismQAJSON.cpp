/*
 * Converts between string lists and JSON arrays for the realism reports' coding. strings builds an
 * array in the list's order, and requireStrings reads one back through requireArray, so a
 * non-array member or a non-string element ends the decode with an error.
 */
#include "RealismQAJSON.h"

namespace RealismQAJSON {

platform::json::Value strings(const std::vector<std::string>& values)
{
    platform::json::Value array = platform::json::Value::array();
    for (const std::string& value : values) {
        array.push_back(value);
    }
    return array;
}

const platform::json::Value& requireArray(const platform::json::Value& object, std::string_view key)
{
    const platform::json::Value& member = platform::json::detail::requireMember(object, key);
    if (!member.is_array()) {
        throw platform::json::DecodingError(platform::json::DecodingErrorKind::typeMismatch,
                                            std::string(key), "Expected an array.");
    }
    return member;
}

std::vector<std::string> requireStrings(const platform::json::Value& object, std::string_view key)
{
    std::vector<std::string> values;
    for (const platform::json::Value& element : requireArray(object, key)) {
        values.push_back(platform::json::as<std::string>(element, key));
    }
    return values;
}

} // namespace RealismQAJSON
