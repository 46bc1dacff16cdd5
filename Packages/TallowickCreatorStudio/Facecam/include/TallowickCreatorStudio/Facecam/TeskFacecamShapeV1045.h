#pragma once

// The outline of the facecam card the overlay draws. Stored and sent as its raw value.

#include "platform/json/JsonValue.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

enum class TeskFacecamShapeV1045 {
    freeCutout,
    circle,
    rounded,
};

inline constexpr std::array<TeskFacecamShapeV1045, 3> allFacecamShapes{
    TeskFacecamShapeV1045::freeCutout,
    TeskFacecamShapeV1045::circle,
    TeskFacecamShapeV1045::rounded,
};

std::string_view rawValue(TeskFacecamShapeV1045 shape);
// None for any text that is not exactly one of the raw values.
std::optional<TeskFacecamShapeV1045> facecamShapeFromRawValue(std::string_view text);

platform::json::Value toJSON(TeskFacecamShapeV1045 shape);
// Throws platform::json::DecodingError: typeMismatch for a non-string, dataCorrupted for an
// unknown raw value.
TeskFacecamShapeV1045 facecamShapeFromJSON(const platform::json::Value& value);

template <> struct std::hash<TeskFacecamShapeV1045> {
    std::size_t operator()(TeskFacecamShapeV1045 shape) const noexcept
    {
        return std::hash<std::string_view>{}(rawValue(shape));
    }
};
