#pragma once

// The number texts shared by the JSON encoder and the readers' messages.

#include <cstdint>
#include <string>

namespace platform::json::detail {

// The shortest text that reads back to the same double; integral values within ±2^53 are
// written as plain digits without a fraction. Not finite values give "nan" or "inf", which
// only messages use: the encoder rejects them first.
std::string shortestText(double value);
std::string integerText(std::int64_t value);
std::string integerText(std::uint64_t value);

} // namespace platform::json::detail
