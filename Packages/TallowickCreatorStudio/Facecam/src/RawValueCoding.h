/*
 * Converts between an enumeration and its raw-value texts, held in an array indexed by enumerator
 * value, using a linear scan with exact comparison.
 */
#pragma once

// Raw-value text of the facecam's enumerations: exact, case-sensitive matching and the JSON
// string form, shared by both.

#include "platform/json/Json.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The matching index is cast to the enumeration, so the array must list texts in enumerator order
// from 0; with duplicate texts, the first one wins.
template <class Enumeration, std::size_t count>
std::optional<Enumeration>
enumerationFromRawValue(const std::array<std::string_view, count>& rawValues, std::string_view text)
{
    for (std::size_t index = 0; index < count; ++index) {
        if (rawValues[index] == text) {
            return static_cast<Enumeration>(index);
        }
    }
    return std::nullopt;
}

template <class Enumeration, std::size_t count>
Enumeration enumerationFromJSON(const std::array<std::string_view, count>& rawValues,
                                const platform::json::Value& value, std::string_view typeName)
{
    const auto text = platform::json::as<std::string>(value);
    if (const auto decoded = enumerationFromRawValue<Enumeration>(rawValues, text)) {
        return *decoded;
    }
    // An unknown text throws dataCorrupted with an empty coding path and the offending text in the
    // message.
    throw platform::json::DecodingError(platform::json::DecodingErrorKind::dataCorrupted, "",
                                        "Cannot initialize " + std::string(typeName) +
                                            " from invalid String value " + text);
}
