#pragma once

// Small pieces the realism records' JSON coding shares.

#include "platform/json/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace RealismQAJSON {

platform::json::Value strings(const std::vector<std::string>& values);
std::vector<std::string> requireStrings(const platform::json::Value& object, std::string_view key);
// The member, which must be an array; throws platform::json::DecodingError otherwise.
const platform::json::Value& requireArray(const platform::json::Value& object,
                                          std::string_view key);

} // namespace RealismQAJSON
