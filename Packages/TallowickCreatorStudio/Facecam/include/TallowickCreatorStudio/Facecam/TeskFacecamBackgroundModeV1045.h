#pragma once

// What the facecam does with the room behind the person. Stored and sent as its raw value.

#include "platform/json/JsonValue.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

enum class TeskFacecamBackgroundModeV1045 {
    // The person remains; the background becomes transparent.
    cutoutNoBackground,
    // The person remains, in front of a blurred copy of the picture.
    studioBlur,
    // The camera picture unchanged.
    fullCamera,
};

inline constexpr std::array<TeskFacecamBackgroundModeV1045, 3> allFacecamBackgroundModes{
    TeskFacecamBackgroundModeV1045::cutoutNoBackground,
    TeskFacecamBackgroundModeV1045::studioBlur,
    TeskFacecamBackgroundModeV1045::fullCamera,
};

std::string_view rawValue(TeskFacecamBackgroundModeV1045 mode);
// None for any text that is not exactly one of the raw values.
std::optional<TeskFacecamBackgroundModeV1045>
facecamBackgroundModeFromRawValue(std::string_view text);

platform::json::Value toJSON(TeskFacecamBackgroundModeV1045 mode);
// Throws platform::json::DecodingError: typeMismatch for a non-string, dataCorrupted for an
// unknown raw value.
TeskFacecamBackgroundModeV1045 facecamBackgroundModeFromJSON(const platform::json::Value& value);

template <> struct std::hash<TeskFacecamBackgroundModeV1045> {
    std::size_t operator()(TeskFacecamBackgroundModeV1045 mode) const noexcept
    {
        return std::hash<std::string_view>{}(rawValue(mode));
    }
};
