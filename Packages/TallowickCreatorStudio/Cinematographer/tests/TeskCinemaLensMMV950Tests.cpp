/*
 * Checks the lens table against hand-worked values, then checks hashing and JSON coding. The first
 * test hands the four case and raw-value pairs, plus raw values that must be rejected, to
 * expectRawValueRoundTrip. It then compares aperture, focal length in metres and field of view row
 * by row. The second test builds a hash set and decodes valid and invalid JSON, expecting the
 * exact error kind for each rejection.
 */
#include "TallowickCreatorStudio/Cinematographer/TeskCinemaLensMMV950.h"
#include "platform/json/Json.h"

#include "RawValueRoundTrip.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace json = platform::json;

TEST(TeskCinemaLensMMV950, ListsTheFourPrimesWithTheirApertureAndFieldOfView)
{
    struct Row {
        TeskCinemaLensMMV950 lens;
        float rawValue;
        float fStop;
        float fieldOfViewDegrees;
    };
    // The field of view is 2 x atan(12 / f) in degrees. For 35 mm: atan(0.3429) = 0.3303 rad,
    // doubled to 0.6607 rad, about 37.85 degrees. For 85 mm: 0.2805 rad, about 16.07 degrees.
    const Row rows[] = {
        {TeskCinemaLensMMV950::wide24mm, 24.0f, 4.0f, 53.13f},
        {TeskCinemaLensMMV950::cinema35mm, 35.0f, 2.0f, 37.85f},
        {TeskCinemaLensMMV950::standard50mm, 50.0f, 1.4f, 26.99f},
        {TeskCinemaLensMMV950::portrait85mm, 85.0f, 1.2f, 16.07f},
    };
    // Only the exact raw values build a lens.
    RawValueTable<TeskCinemaLensMMV950, float> table{{}, {30.0f, 0.0f, 24.5f, -24.0f, 50.0001f}};
    for (const Row& row : rows) {
        table.cases.emplace_back(row.lens, row.rawValue);
    }
    expectRawValueRoundTrip(
        table, TeskCinemaLensMMV950::allCases(),
        [](TeskCinemaLensMMV950 lens) { return lens.rawValue(); },
        [](float rawValue) { return TeskCinemaLensMMV950::fromRawValue(rawValue); });
    for (const Row& row : rows) {
        EXPECT_EQ(row.lens.fStopAperture(), row.fStop);
        // This is exact equality, so it holds only while each table literal is the same float as
        // rawValue / 1000.
        EXPECT_EQ(row.lens.focalLengthMeters(), row.rawValue / 1000.0f);
        // The 0.005 tolerance covers float rounding and the slightly low pi constant.
        EXPECT_NEAR(row.lens.verticalFOVDegrees(), row.fieldOfViewDegrees, 0.005f);
    }
}

TEST(TeskCinemaLensMMV950, HashesAndCodesAsItsRawValue)
{
    const std::unordered_set<TeskCinemaLensMMV950> lenses(TeskCinemaLensMMV950::allCases().begin(),
                                                          TeskCinemaLensMMV950::allCases().end());
    // Four distinct raw values must give four distinct set entries under the raw-value hash and
    // equality.
    EXPECT_EQ(lenses.size(), 4u);

    const TeskCinemaLensMMV950 lens = TeskCinemaLensMMV950::standard50mm;
    EXPECT_EQ(json::encodeCompact(lens.toJSON()), "50");
    EXPECT_EQ(TeskCinemaLensMMV950::fromJSON(json::decode("85")),
              TeskCinemaLensMMV950::portrait85mm);
    EXPECT_EQ(TeskCinemaLensMMV950::fromJSON(json::decode("35.0")),
              TeskCinemaLensMMV950::cinema35mm);

    struct Rejection {
        const char* text;
        json::DecodingErrorKind kind;
    };
    // "30" is a number that names no lens, so it fails with dataCorrupted. A JSON string and null
    // fail the float conversion first, so they fail with typeMismatch.
    for (const Rejection& rejection : {Rejection{"30", json::DecodingErrorKind::dataCorrupted},
                                       Rejection{"\"50\"", json::DecodingErrorKind::typeMismatch},
                                       Rejection{"null", json::DecodingErrorKind::typeMismatch}}) {
        try {
            TeskCinemaLensMMV950::fromJSON(json::decode(rejection.text));
            // Reached only if fromJSON returned instead of throwing.
            ADD_FAILURE() << rejection.text << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), rejection.kind) << rejection.text;
        }
    }
}
