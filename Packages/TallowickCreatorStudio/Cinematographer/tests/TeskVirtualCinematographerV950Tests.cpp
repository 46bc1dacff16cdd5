/*
 * Checks the three pure cinematographer functions against numbers traced by hand through their
 * formulas. Blur is checked at, nearer than and farther than the focus, along with the floors and
 * the cap. Footage scores are checked for payout and verdict thresholds, the integer limits for
 * unbounded or NaN totals, and JSON coding. Eye gaze is checked for yaw and pitch limits,
 * wrap-around, blink timing and stress darts. Changing any constant in the implementation changes
 * the expected values here.
 */
#include "TallowickCreatorStudio/Cinematographer/TeskVirtualCinematographerV950.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json = platform::json;
using Cinematographer = TeskVirtualCinematographerV950;

TEST(TeskVirtualCinematographerV950, BlursPointsAwayFromTheFocusDistance)
{
    // Depth equal to focus makes |d - s| zero, so the blur is exactly 0 whatever the lens.
    EXPECT_EQ(Cinematographer::circleOfConfusion01(2.0f, 2.0f, TeskCinemaLensMMV950::wide24mm),
              0.0f);
    // For the 50 mm lens: 0.05 x 0.05 / 1.4 = 0.0017857, divided by (2 - 0.05) gives 0.00091575,
    // times 8/10 gives 0.0007326, times 180 gives 0.1319.
    EXPECT_NEAR(
        Cinematographer::circleOfConfusion01(10.0f, 2.0f, TeskCinemaLensMMV950::standard50mm),
        0.1319f, 0.0001f);
    // Nearer and farther than the focus both blur, the nearer point more.
    const float nearer =
        Cinematographer::circleOfConfusion01(1.0f, 2.0f, TeskCinemaLensMMV950::cinema35mm);
    const float farther =
        Cinematographer::circleOfConfusion01(3.0f, 2.0f, TeskCinemaLensMMV950::cinema35mm);
    // With the same lens and focus, only |d - s| / d differs: 1/1 for the nearer point against 1/3
    // for the farther one.
    EXPECT_GT(nearer, farther);
    EXPECT_GT(farther, 0.0f);
}

// For the 85 mm case: 0.085 x 0.085 / 1.2 = 0.00602, divided by the 0.15 floor gives 0.0401, times
// 9.9/10 gives 0.0397, times 180 gives 7.15, which the cap cuts to 1.
TEST(TeskVirtualCinematographerV950, FloorsTheDenominatorsAndCapsTheBlur)
{
    // Focused closer than the focal length: 0.15 m stands in for s - f.
    EXPECT_EQ(Cinematographer::circleOfConfusion01(10.0f, 0.1f, TeskCinemaLensMMV950::portrait85mm),
              1.0f);
    // A depth of 0 is held at 0.25 m rather than dividing by zero.
    const float atZero =
        Cinematographer::circleOfConfusion01(0.0f, 5.0f, TeskCinemaLensMMV950::wide24mm);
    EXPECT_TRUE(std::isfinite(atZero));
    // This works out to about 0.104, below the cap, so the min leaves it as it is. The 5 / 0.25
    // factor is |0 - 5| over the floored depth.
    const float expected = 0.024f * (0.024f / 4.0f) / (5.0f - 0.024f) * (5.0f / 0.25f) * 180.0f;
    EXPECT_FLOAT_EQ(atZero, std::min(expected, 1.0f));
}

TEST(TeskVirtualCinematographerV950, ScoresFootageFrames)
{
    const char* const viral = "VELLACORT / VIRAL FRONT-PAGE SHOT!";
    const char* const broadcast = "BROADCAST GRADE FOOTAGE";
    const char* const bRoll = "B-ROLL COVERAGE";
    // Each row gives the inputs with the expected truncated total and verdict; the payout is
    // checked as four times the total.
    struct Case {
        const char* name;
        glm::vec2 uv;
        float distance;
        float rarity;
        float speed;
        std::int64_t total;
        const char* verdict;
    };
    // The total is (1 + min(0.06 x speed, 1.2)) x rarity x (280 x proximity + 420 x composition).
    // The thirds point sits on an anchor, giving 1 x 1 x 700 = 700. At 12.5 m the proximity is 1 -
    // 0.5/45 = 0.9889, so 276.9 + 420 = 696.9, which truncates to 696. Backward speed -10 gives a
    // factor of 0.4, so 280. Rarity -1 counts as 0 and 5 counts as 3.5, giving 700 and 2450.
    const Case cases[] = {
        {"thirds point, ideal distance", {0.333f, 0.333f}, 12.0f, 0.0f, 0.0f, 700, broadcast},
        {"centre, rarest, fast", {0.5f, 0.5f}, 12.0f, 1.0f, 30.0f, 5390, viral},
        {"just under the action cap", {0.5f, 0.5f}, 12.0f, 1.0f, 20.0f, 5389, viral},
        {"corner, far, common", {0.0f, 0.0f}, 57.0f, 0.0f, 0.0f, 28, bRoll},
        {"rarity 0.2 gives 1.5", {0.5f, 0.5f}, 12.0f, 0.2f, 0.0f, 1050, broadcast},
        {"rarity above 1 is held at 3.5", {0.5f, 0.5f}, 12.0f, 5.0f, 0.0f, 2450, viral},
        {"negative rarity counts as 0", {0.5f, 0.5f}, 12.0f, -1.0f, 0.0f, 700, broadcast},
        {"backward action lowers it", {0.5f, 0.5f}, 12.0f, 0.0f, -10.0f, 280, bRoll},
        {"just below broadcast", {0.5f, 0.5f}, 12.5f, 0.0f, 0.0f, 696, bRoll},
    };
    for (const Case& testCase : cases) {
        const TeskDocumentaryShotScoreV950 score = Cinematographer::scoreFootageFrame(
            testCase.uv, testCase.distance, testCase.rarity, testCase.speed);
        // Truncation matters for the row just under the action cap. In float, 0.06 x 20 rounds
        // just below 1.2, so the action factor is a little under 2.2 and 2450 times it truncates
        // to 5389 rather than 5390.
        EXPECT_EQ(score.totalViralScore, testCase.total) << testCase.name;
        EXPECT_EQ(score.estimatedPayoutUSD, 4 * testCase.total) << testCase.name;
        // The verdict is viral from 1200 and broadcast from 700, so 700 itself is broadcast and
        // 696 is B-roll.
        EXPECT_EQ(score.verdict, testCase.verdict) << testCase.name;
    }

    const auto thirds = Cinematographer::scoreFootageFrame({0.333f, 0.333f}, 12.0f, 0.0f, 0.0f);
    // This is exactly 1 because the UV equals an anchor, so the distance is 0.
    EXPECT_EQ(thirds.compositionScore01, 1.0f);
    EXPECT_EQ(thirds.proximityScore01, 1.0f);
    EXPECT_EQ(thirds.rarityMultiplier, 1.0f);
    const auto corner = Cinematographer::scoreFootageFrame({0.0f, 0.0f}, 57.0f, 0.0f, 0.0f);
    // The nearest anchor is (0.333, 0.333), about 0.471 away, so 1 - 2.4 x 0.471 is negative and
    // is held at 0.
    EXPECT_EQ(corner.compositionScore01, 0.0f);
    // The raw proximity is 1 - 45/45 = 0, lifted to the 0.1 floor.
    EXPECT_FLOAT_EQ(corner.proximityScore01, 0.1f);
    // 1 + 2.5 x 0.2 = 1.5.
    EXPECT_FLOAT_EQ(
        Cinematographer::scoreFootageFrame({0.5f, 0.5f}, 12.0f, 0.2f, 0.0f).rarityMultiplier, 1.5f);
}

TEST(TeskVirtualCinematographerV950, KeepsScoresOfUnboundedTotalsWithinThePayout)
{
    // A speed of -1e30 makes the action factor about -6e28, so the total falls far below the
    // smallest score and wholeScore returns the limit.
    const auto slowest = Cinematographer::scoreFootageFrame({0.5f, 0.5f}, 12.0f, 0.0f, -1e30f);
    EXPECT_EQ(slowest.totalViralScore, std::numeric_limits<std::int64_t>::min() / 4);
    // INT64_MIN is divisible by 4, so four times the limited score gives back INT64_MIN exactly,
    // with no overflow.
    EXPECT_EQ(slowest.estimatedPayoutUSD, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(slowest.verdict, "B-ROLL COVERAGE");

    const float infinity = std::numeric_limits<float>::infinity();
    // An infinite distance gives no proximity beyond the floor; an infinite rarity the cap.
    const auto far = Cinematographer::scoreFootageFrame({0.5f, 0.5f}, infinity, infinity, 0.0f);
    // Proximity falls to its 0.1 floor and rarity to 3.5, with composition 1 at the centre: 3.5 x
    // (28 + 420) = 1568.
    EXPECT_EQ(far.totalViralScore, static_cast<std::int64_t>(3.5f * (0.1f * 280.0f + 420.0f)));

    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The NaN coordinate is passed over by std::min in the anchor search, which leaves composition
    // at 0. The NaN speed passes through std::min unchanged, makes the total NaN, and wholeScore
    // turns that into 0.
    const auto unknown =
        Cinematographer::scoreFootageFrame({notANumber, 0.5f}, 12.0f, 0.0f, notANumber);
    EXPECT_EQ(unknown.totalViralScore, 0);
    EXPECT_EQ(unknown.estimatedPayoutUSD, 0);
    // Infinite speed is cut to 1.2 by the min, giving a factor of 2.2 and a total of 2.2 x 700 =
    // 1540.
    EXPECT_EQ(
        Cinematographer::scoreFootageFrame({0.5f, 0.5f}, 12.0f, 0.0f, infinity).totalViralScore,
        static_cast<std::int64_t>(2.2f * 700.0f))
        << "the action cap also holds an infinite speed";
}

TEST(TeskVirtualCinematographerV950, CodesAShotScoreWithItsFieldNames)
{
    const auto score = Cinematographer::scoreFootageFrame({0.4f, 0.6f}, 20.0f, 0.3f, 5.0f);
    const json::Value encoded = score.toJSON();
    // The first 22 characters are the first key with its quotes and colon, so the object must open
    // with compositionScore01.
    EXPECT_EQ(json::encodeCompact(encoded).substr(0, 22), "{\"compositionScore01\":");
    std::vector<std::string> keys;
    for (const auto& item : encoded.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"compositionScore01", "proximityScore01",
                                              "rarityMultiplier", "totalViralScore",
                                              "estimatedPayoutUSD", "verdict"}));
    // Decoding the pretty-printed text must give a score equal in all six fields, so the floats
    // have to survive text coding unchanged.
    EXPECT_EQ(TeskDocumentaryShotScoreV950::fromJSON(json::decode(json::encodePretty(encoded))),
              score);

    json::Value extra = encoded;
    extra["unrelated"] = 1;
    // An extra key is ignored.
    EXPECT_EQ(TeskDocumentaryShotScoreV950::fromJSON(extra), score);
    for (const auto& item : encoded.items()) {
        json::Value missing = encoded;
        missing.erase(item.key());
        // Removing any one of the six keys must make decoding throw.
        EXPECT_THROW(TeskDocumentaryShotScoreV950::fromJSON(missing), json::DecodingError)
            << item.key();
    }
}

TEST(TeskVirtualCinematographerV950, AimsTheEyesAtThePlayerWithinLimits)
{
    const glm::vec3 head(0.0f, 1.7f, 0.0f);
    const glm::vec2 facingMinusZ(0.0f, -1.0f);
    struct Case {
        const char* name;
        glm::vec3 player;
        float yaw;
        float pitch;
    };
    // The head faces -z, whose bearing is 0. Ahead and below is (0, -1.7, -1): atan2(-1.7, 1) =
    // -1.04, held at -0.35. Far right is (5, 0, 0), a bearing of pi/2, held at 0.55.
    const Case cases[] = {
        {"straight ahead, level", {0.0f, 1.7f, -5.0f}, 0.0f, 0.0f},
        {"ahead and below", {0.0f, 0.0f, -1.0f}, 0.0f, -0.35f},
        {"ahead and above", {0.0f, 2.7f, -10.0f}, 0.0f, std::atan2(1.0f, 10.0f)},
        {"slightly right", {1.0f, 1.7f, -10.0f}, std::atan2(1.0f, 10.0f), 0.0f},
        {"far right is held", {5.0f, 1.7f, 0.0f}, 0.55f, 0.0f},
        {"far left is held", {-5.0f, 1.7f, 0.0f}, -0.55f, 0.0f},
    };
    for (const Case& testCase : cases) {
        // At time 0 with no stress, the cycle phase is 0 and the stress is below 0.55, so neither
        // the blink nor the dart applies.
        const auto gaze =
            Cinematographer::evaluateNPCEyeGaze(head, facingMinusZ, testCase.player, 0.0f, 0.0f);
        EXPECT_NEAR(gaze.eyeYawRad, testCase.yaw, 1e-6f) << testCase.name;
        EXPECT_NEAR(gaze.eyePitchRad, testCase.pitch, 1e-6f) << testCase.name;
        EXPECT_EQ(gaze.blinkClosed01, 0.0f) << testCase.name;
        EXPECT_EQ(gaze.suspiciousDartOffsetRad, 0.0f) << testCase.name;
    }

    // No horizontal offset: the pitch floor keeps the angle finite and the limit holds it.
    const auto above =
        Cinematographer::evaluateNPCEyeGaze(head, facingMinusZ, {0.0f, 9.0f, 0.0f}, 0.0f, 0.0f);
    // The horizontal distance is 0, so the 0.01 floor gives atan2(7.3, 0.01), close to pi/2, which
    // is limited to 0.35.
    EXPECT_EQ(above.eyePitchRad, 0.35f);
    const auto behind =
        Cinematographer::evaluateNPCEyeGaze(head, facingMinusZ, {0.0f, 1.7f, 5.0f}, 0.0f, 0.0f);
    // Straight behind gives a bearing of pi, right on the wrap boundary. The sign depends on how
    // the float pi compares with the wrap constant, so only the magnitude is checked.
    EXPECT_NEAR(std::fabs(behind.eyeYawRad), 0.55f, 1e-6f);

    // Bearing differences beyond half a turn either way are wrapped to the nearer side.
    const auto pastHalfTurn =
        Cinematographer::evaluateNPCEyeGaze(head, {-1.0f, 0.0f}, {5.0f, 1.7f, 0.01f}, 0.0f, 0.0f);
    // Facing -x has bearing -pi/2, and the player is at about pi/2 + 0.002. The difference is a
    // little over pi, so the wrap brings it near -pi and the limit gives -0.55.
    EXPECT_EQ(pastHalfTurn.eyeYawRad, -0.55f);
    const auto pastMinusHalfTurn =
        Cinematographer::evaluateNPCEyeGaze(head, {1.0f, -0.2f}, {-0.5f, 1.7f, 0.5f}, 0.0f, 0.0f);
    // atan2(1, 0.2) = 1.373 for the facing and atan2(-0.5, -0.5) = -2.356 for the player. The
    // difference is -3.730, below -pi, so the wrap gives 2.554, which is held at 0.55.
    EXPECT_EQ(pastMinusHalfTurn.eyeYawRad, 0.55f);
}

TEST(TeskVirtualCinematographerV950, BlinksAtTheEndOfEveryCycle)
{
    const glm::vec3 head(0.0f);
    const glm::vec3 player(0.0f, 0.0f, -3.0f);
    struct Case {
        float time;
        float blink;
    };
    // 3.71 is 0.09 s into the 0.18 s window, half of it, so sin(pi/2) = 1 and the eyes are fully
    // closed. 3.6 is before the window. 3.8 wraps to phase 0. 7.51 wraps back to about 3.71.
    for (const Case& testCase : {Case{3.71f, 1.0f}, Case{3.6f, 0.0f}, Case{3.8f, 0.0f},
                                 Case{3.71f + 3.8f, 1.0f}, Case{1.0f, 0.0f}}) {
        const auto gaze =
            Cinematographer::evaluateNPCEyeGaze(head, {0.0f, -1.0f}, player, testCase.time, 0.0f);
        // The 1e-3 tolerance covers the rounding of fmod and of the slightly low pi.
        EXPECT_NEAR(gaze.blinkClosed01, testCase.blink, 1e-3f) << testCase.time;
    }
    // The remainder keeps the sign of the clock, so negative times never blink.
    EXPECT_EQ(
        Cinematographer::evaluateNPCEyeGaze(head, {0.0f, -1.0f}, player, -0.1f, 0.0f).blinkClosed01,
        0.0f);
}

TEST(TeskVirtualCinematographerV950, DartsNervousEyesPastTheYawLimit)
{
    const glm::vec3 head(0.0f);
    const glm::vec3 farRight(5.0f, 0.0f, 0.0f);
    // At this time 5.2 x t = pi/2, so the dart's sine is 1.
    const float quarterWave = 3.14159265f / 2.0f / 5.2f;
    // The stress must exceed 0.55, so exactly 0.55 gives no dart.
    EXPECT_EQ(Cinematographer::evaluateNPCEyeGaze(head, {0.0f, -1.0f}, farRight, quarterWave, 0.55f)
                  .suspiciousDartOffsetRad,
              0.0f);
    const auto stressed =
        Cinematographer::evaluateNPCEyeGaze(head, {0.0f, -1.0f}, farRight, quarterWave, 1.0f);
    EXPECT_NEAR(stressed.suspiciousDartOffsetRad, 0.24f, 1e-5f);
    // The yaw is held at 0.55 first, and the 0.24 dart is then added on top, giving 0.79.
    EXPECT_NEAR(stressed.eyeYawRad, 0.79f, 1e-5f);
    const auto swungBack = Cinematographer::evaluateNPCEyeGaze(head, {0.0f, -1.0f}, -farRight,
                                                               3.0f * quarterWave, 1.0f);
    // The player at -x is held at -0.55, and at three quarter waves the sine is -1, so the dart
    // adds -0.24, giving -0.79.
    EXPECT_NEAR(swungBack.eyeYawRad, -0.79f, 1e-5f);
}
