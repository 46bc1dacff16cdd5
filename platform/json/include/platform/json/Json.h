#pragma once

// The JSON coder of the whole tree. Values are nlohmann ordered JSON (objects keep insertion
// order, which is a record's declaration order); the text on both sides is our own: pretty
// output with sorted keys for stored reports, compact output in declaration order for wire
// packets, numbers as their shortest round-trip text in every locale, and strict readers that
// name the key that failed.

#include "platform/json/JsonValue.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

enum class KeyOrder { declaration, sorted };

// Two-space indent, `"key" : value`, "/" escaped as "\/", empty containers as "[]" and "{}".
// Sorted keys compare byte by byte, which is code point order for UTF-8.
std::string encodePretty(const Value& value, KeyOrder keyOrder = KeyOrder::sorted);
// No whitespace, keys in the value's own order.
std::string encodeCompact(const Value& value);

// Strict RFC 8259 text (UTF-8, one value, nothing but whitespace around it, nesting at most
// maximumDecodingDepth deep). Non-negative integers become unsigned, negative ones signed,
// everything else (and integers beyond 64 bits) a double. Any fault is dataCorrupted.
inline constexpr int maximumDecodingDepth = 512;
Value decode(std::string_view text);

// A float stored as the double whose shortest text equals the float's (0.1f encodes as "0.1").
Value number(float value);

// The types the strict readers produce.
template <class T>
concept Readable = std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, float> ||
    std::same_as<T, std::string> ||
    (std::integral<T> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
     !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>);

namespace detail {

bool readBool(const Value& value, std::string_view codingPath);
std::int64_t readSigned(const Value& value, std::string_view codingPath, std::int64_t minimum,
                        std::int64_t maximum);
std::uint64_t readUnsigned(const Value& value, std::string_view codingPath, std::uint64_t maximum);
double readDouble(const Value& value, std::string_view codingPath);
float readFloat(const Value& value, std::string_view codingPath);
std::string readString(const Value& value, std::string_view codingPath);

// The member named `key`: typeMismatch when `object` is no object, keyNotFound when it is
// absent, valueNotFound when it is null.
const Value& requireMember(const Value& object, std::string_view key);
// The member named `key`, or nullptr when it is absent or null.
const Value* optionalMember(const Value& object, std::string_view key);

} // namespace detail

// Integers: a fractional value (1.5) or one out of range (-1 for unsigned) is typeMismatch;
// an exact integral double (3.0) is accepted. double and float accept any JSON number that
// fits. Strings only come from strings, booleans only from booleans.
template <Readable T> T as(const Value& value, std::string_view codingPath = {})
{
    if constexpr (std::same_as<T, bool>) {
        return detail::readBool(value, codingPath);
    } else if constexpr (std::same_as<T, double>) {
        return detail::readDouble(value, codingPath);
    } else if constexpr (std::same_as<T, float>) {
        return detail::readFloat(value, codingPath);
    } else if constexpr (std::same_as<T, std::string>) {
        return detail::readString(value, codingPath);
    } else if constexpr (std::signed_integral<T>) {
        return static_cast<T>(detail::readSigned(value, codingPath, std::numeric_limits<T>::min(),
                                                 std::numeric_limits<T>::max()));
    } else {
        return static_cast<T>(
            detail::readUnsigned(value, codingPath, std::numeric_limits<T>::max()));
    }
}

template <Readable T> T require(const Value& object, std::string_view key)
{
    return as<T>(detail::requireMember(object, key), key);
}

// Absent or null gives nullopt; a present value of the wrong type is still typeMismatch.
template <Readable T> std::optional<T> optional(const Value& object, std::string_view key)
{
    const Value* member = detail::optionalMember(object, key);
    if (!member) {
        return std::nullopt;
    }
    return as<T>(*member, key);
}

const Value& requireObject(const Value& object, std::string_view key);
const Value& requireArray(const Value& object, std::string_view key);

} // namespace platform::json
