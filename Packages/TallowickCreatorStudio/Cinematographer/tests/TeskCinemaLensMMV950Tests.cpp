#include "TallowickCreatorStudio/Cinematographer/TeskCinemaLensMMV950.h"
#include "platform/json/Json.h"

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
    const Row rows[] = {
        {TeskCinemaLensMMV950::wide24mm, 24.0f, 4.0f, 53.13f},
        {TeskCinemaLensMMV950::cinema35mm, 35.0f, 2.0f, 37.85f},
        {TeskCinemaLensMMV950::standard50mm, 50.0f, 1.4f, 26.99f},
        {TeskCinemaLensMMV950::portrait85mm, 85.0f, 1.2f, 16.07f},
    };
    ASSERT_EQ(TeskCinemaLensMMV950::allCases().size(), std::size(rows));
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(TeskCinemaLensMMV950::allCases()[index], row.lens) << "declaration order";
        EXPECT_EQ(row.lens.rawValue(), row.rawValue);
        EXPECT_EQ(row.lens.fStopAperture(), row.fStop);
        EXPECT_EQ(row.lens.focalLengthMeters(), row.rawValue / 1000.0f);
        EXPECT_NEAR(row.lens.verticalFOVDegrees(), row.fieldOfViewDegrees, 0.005f);
        EXPECT_EQ(TeskCinemaLensMMV950::fromRawValue(row.rawValue), row.lens);
    }
}

TEST(TeskCinemaLensMMV950, BuildsOnlyFromTheExactRawValues)
{
    for (const float rawValue : {30.0f, 0.0f, 24.5f, -24.0f, 50.0001f}) {
        EXPECT_FALSE(TeskCinemaLensMMV950::fromRawValue(rawValue)) << rawValue;
    }
}

TEST(TeskCinemaLensMMV950, HashesAndCodesAsItsRawValue)
{
    const std::unordered_set<TeskCinemaLensMMV950> lenses(TeskCinemaLensMMV950::allCases().begin(),
                                                          TeskCinemaLensMMV950::allCases().end());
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
    for (const Rejection& rejection : {Rejection{"30", json::DecodingErrorKind::dataCorrupted},
                                       Rejection{"\"50\"", json::DecodingErrorKind::typeMismatch},
                                       Rejection{"null", json::DecodingErrorKind::typeMismatch}}) {
        try {
            TeskCinemaLensMMV950::fromJSON(json::decode(rejection.text));
            ADD_FAILURE() << rejection.text << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), rejection.kind) << rejection.text;
        }
    }
}
