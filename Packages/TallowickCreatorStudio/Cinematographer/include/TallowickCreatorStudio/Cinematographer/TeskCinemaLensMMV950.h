#pragma once

// The four prime lenses of the virtual cinematographer. A lens is its focal length in
// millimetres: it compares, hashes and is stored as that raw value.

#include "platform/json/JsonValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class TeskCinemaLensMMV950 {
public:
    enum Case : std::uint8_t { wide24mm, cinema35mm, standard50mm, portrait85mm };

    constexpr TeskCinemaLensMMV950(Case value)
        : m_case(value)
    {
    }
    constexpr operator Case() const { return m_case; }

    // Exactly 24, 35, 50 or 85; no lens for any other number.
    static std::optional<TeskCinemaLensMMV950> fromRawValue(float rawValue);
    // Declaration order.
    static const std::array<TeskCinemaLensMMV950, 4>& allCases();

    float rawValue() const;
    float fStopAperture() const;
    // The focal length in metres, for the blur circle.
    float focalLengthMeters() const;
    // The vertical field of view over a 24 mm high sensor.
    float verticalFOVDegrees() const;

    // A single JSON number holding the raw value.
    platform::json::Value toJSON() const;
    // Throws platform::json::DecodingError: typeMismatch for a non-number, dataCorrupted for a
    // number that names no lens.
    static TeskCinemaLensMMV950 fromJSON(const platform::json::Value& value);

private:
    Case m_case;
};

template <> struct std::hash<TeskCinemaLensMMV950> {
    std::size_t operator()(TeskCinemaLensMMV950 lens) const noexcept
    {
        return std::hash<float>{}(lens.rawValue());
    }
};
