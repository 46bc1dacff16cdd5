/*
 * Turns numbers into text with std::to_chars, which ignores the C locale. Doubles take the
 * shortest text that reads back to the same value, except whole values within ±2^53, which are
 * printed in fixed notation. Integers of either signedness go through the same 64-byte buffer
 * helper.
 */
#include "JsonNumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace platform::json::detail {

namespace {

constexpr double largestExactInteger = 9007199254740992.0; // 2^53

template <class Number, class... Format> std::string charsOf(Number value, Format... format)
{
    // Large enough for any double in fixed notation below 2^53 and for any shortest form.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

std::string shortestText(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // For example, 1e15 passes both tests and prints as 1000000000000000, while 1e22 is beyond
    // 2^53 and falls through to the shortest form, 1e+22.
    if (std::trunc(value) == value && std::fabs(value) <= largestExactInteger) {
        return charsOf(value, std::chars_format::fixed);
    }
    return charsOf(value);
}

std::string integerText(std::int64_t value)
{
    return charsOf(value);
}

std::string integerText(std::uint64_t value)
{
    return charsOf(value);
}

} // namespace platform::json::detail
