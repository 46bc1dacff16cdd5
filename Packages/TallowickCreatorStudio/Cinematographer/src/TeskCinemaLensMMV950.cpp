/*
 * Each lens is backed by one row of a fixed table, found by the case's enum position, so the row
 * order here must match the Case order in the header. rawValue, fStopAperture and
 * focalLengthMeters read that row. fromRawValue scans allCases for an exact float match, and
 * verticalFOVDegrees derives its angle from the raw value. toJSON writes the raw value as a
 * number, and fromJSON reads it back through fromRawValue.
 */
#include "TallowickCreatorStudio/Cinematographer/TeskCinemaLensMMV950.h"
#include "platform/json/Json.h"

#include <cmath>
#include <string>

namespace {

struct LensRow {
    float rawValue;
    float fStopAperture;
    float focalLengthMeters;
};

// Rows follow Case order: wide24mm, cinema35mm, standard50mm, portrait85mm. The tests expect each
// metre literal to equal rawValue / 1000 exactly in float.
constexpr std::array<LensRow, 4> lensRows{{
    {24.0f, 4.0f, 0.024f},
    {35.0f, 2.0f, 0.035f},
    {50.0f, 1.4f, 0.05f},
    {85.0f, 1.2f, 0.085f},
}};

// Slightly below the single-precision pi; the field-of-view column was computed with it.
constexpr float lensHalfTurnRadians = 3.1415925f;

const LensRow& row(TeskCinemaLensMMV950 lens)
{
    // The enum value is used directly as the row index, which works because the four cases are 0
    // to 3 with no gaps.
    return lensRows[static_cast<std::size_t>(static_cast<TeskCinemaLensMMV950::Case>(lens))];
}

} // namespace

std::optional<TeskCinemaLensMMV950> TeskCinemaLensMMV950::fromRawValue(float rawValue)
{
    for (const TeskCinemaLensMMV950 lens : allCases()) {
        // The comparison is exact, so 24.5 or 50.0001 find no lens, and NaN, which never compares
        // equal, also gives nullopt.
        if (lens.rawValue() == rawValue) {
            return lens;
        }
    }
    return std::nullopt;
}

const std::array<TeskCinemaLensMMV950, 4>& TeskCinemaLensMMV950::allCases()
{
    static constexpr std::array<TeskCinemaLensMMV950, 4> cases{wide24mm, cinema35mm, standard50mm,
                                                               portrait85mm};
    return cases;
}

float TeskCinemaLensMMV950::rawValue() const
{
    return row(*this).rawValue;
}

float TeskCinemaLensMMV950::fStopAperture() const
{
    return row(*this).fStopAperture;
}

float TeskCinemaLensMMV950::focalLengthMeters() const
{
    return row(*this).focalLengthMeters;
}

float TeskCinemaLensMMV950::verticalFOVDegrees() const
{
    // Half of the 24 mm sensor height over the focal length: for 24 mm this is atan(0.5) = 0.4636
    // rad, which doubles to 0.9273 rad, or about 53.13 degrees.
    const float halfAngle = std::atan(24.0f / (2.0f * rawValue()));
    return (halfAngle + halfAngle) * 180.0f / lensHalfTurnRadians;
}

platform::json::Value TeskCinemaLensMMV950::toJSON() const
{
    return platform::json::number(rawValue());
}

TeskCinemaLensMMV950 TeskCinemaLensMMV950::fromJSON(const platform::json::Value& value)
{
    // A JSON string or null fails here with typeMismatch, before any lens lookup.
    const float rawValue = platform::json::as<float>(value);
    if (const auto lens = fromRawValue(rawValue)) {
        return *lens;
    }
    // The message quotes the JSON text through dump rather than the converted float.
    throw platform::json::DecodingError(platform::json::DecodingErrorKind::dataCorrupted, "",
                                        "Cannot initialize TeskCinemaLensMMV950 from invalid "
                                        "Float value " +
                                            value.dump());
}
