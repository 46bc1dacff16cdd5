/*
 * Checks SimCargoBody with gtest: the constructor's defaults and mass floor, the clamping of step
 * lengths, and floor contact with bouncing. It also checks damage at and just above the impact
 * threshold, the spring pull of holding hands, a full drop of a grand piano, JSON round trips with
 * strict decoding, and stepping bodies restored from unusual saves. A final test covers SimVec3
 * length and arithmetic. Most cases step one 60 Hz frame under Earth gravity.
 */
#include "TallowickSimCore/SimCargoBody.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace json = platform::json;

namespace {

constexpr double frame = 1.0 / 60.0;
constexpr double earthGravity = 9.81;

// The reference body sits 2.5 units above the floor, with mass 320, value 145000 and an impact
// threshold of 2.4, which the drop test exceeds once.
SimCargoBody grandPiano()
{
    return SimCargoBody("Grand Piano", SimVec3{0.0, 2.5, 0.0}, 320.0, 145000.0, 2.4);
}

TEST(SimCargoBody, InitialiserStartsIntactAtRestAndRaisesTheMassToOneKilogram)
{
    struct Case {
        double massKg;
        double storedMassKg;
    };
    // Zero, negative, NaN and sub-kilogram masses all store 1.0, while 320 is kept. The NaN case
    // can use EXPECT_EQ because the stored value is 1.0, not the input.
    const std::vector<Case> cases{
        {0.0, 1.0}, {-5.0, 1.0},    {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {0.5, 1.0}, {320.0, 320.0},
    };
    for (const Case& testCase : cases) {
        const SimCargoBody body("Crate", SimVec3{1.0, 2.0, 3.0}, testCase.massKg, 900.0, -1.0);
        EXPECT_EQ(body.massKg, testCase.storedMassKg) << testCase.massKg;
        EXPECT_EQ(body.label, "Crate");
        EXPECT_EQ(body.position, (SimVec3{1.0, 2.0, 3.0}));
        EXPECT_EQ(body.velocity, SimVec3::zero);
        EXPECT_EQ(body.initialValueUSD, 900.0);
        EXPECT_EQ(body.currentValueUSD, 900.0);
        EXPECT_EQ(body.integrity, 1.0);
        EXPECT_EQ(body.crackCount, 0);
        EXPECT_EQ(body.impactThresholdG, -1.0); // not clamped
    }
}

TEST(SimCargoBody, StepIsClampedToItsShortestAndLongestLength)
{
    struct Case {
        double dt;
        double effectiveDt;
    };
    // Lengths below 1/240 become 1/240, and lengths above 0.05 become 0.05. Each case steps a
    // second piano with the expected length and compares the whole body.
    const std::vector<Case> cases{
        {0.0, 1.0 / 240.0}, {-3.0, 1.0 / 240.0}, {1.0 / 480.0, 1.0 / 240.0},
        {1.0, 0.05},        {0.02, 0.02},        {0.05, 0.05},
    };
    for (const Case& testCase : cases) {
        SimCargoBody stepped = grandPiano();
        SimCargoBody reference = grandPiano();
        stepped.step(testCase.dt, earthGravity, {}, 0.0);
        reference.step(testCase.effectiveDt, earthGravity, {}, 0.0);
        EXPECT_EQ(stepped, reference) << testCase.dt;
        // Rules out a trivial match: even the shortest step must move the piano away from its
        // start.
        EXPECT_NE(stepped.position, grandPiano().position);
    }
}

TEST(SimCargoBody, RestingOnTheFloorReportsASmallImpactAndBouncesSlightly)
{
    SimCargoBody body("Crate", SimVec3{0.0, 0.0, 0.0}, 50.0, 1000.0, 0.2);
    const double impact = body.step(frame, earthGravity, {}, 0.0);
    // Free-drag factor for one frame is 1 - 0.16/60 ≈ 0.99733, so the expected impact is about
    // 0.1197. That is below the 0.2 threshold, so nothing cracks.
    const double drag = 1.0 - frame * 0.16;
    EXPECT_NEAR(impact, 0.12 * drag, 1e-12);
    EXPECT_EQ(body.position.y, 0.0);
    EXPECT_GT(body.velocity.y, 0.0);
    EXPECT_LT(body.velocity.y, 0.05);
    EXPECT_EQ(body.integrity, 1.0);
    EXPECT_EQ(body.crackCount, 0);
    EXPECT_EQ(body.currentValueUSD, 1000.0);
}

TEST(SimCargoBody, ImpactEqualToTheThresholdDamagesByTheSmallestAmount)
{
    const auto fallingOntoTheFloor = [](double impactThresholdG) {
        SimCargoBody body = grandPiano();
        body.position.y = 0.01;
        body.velocity.y = -6.0;
        body.impactThresholdG = impactThresholdG;
        return body;
    };
    // The probe measures the impact of a 6 m/s fall from 0.01. Running again with the threshold
    // set to exactly that impact shows that an equal impact does damage.
    SimCargoBody probe = fallingOntoTheFloor(2.4);
    const double impact = probe.step(frame, earthGravity, {}, 0.0);
    ASSERT_GT(impact, 0.0);

    SimCargoBody body = fallingOntoTheFloor(impact);
    EXPECT_EQ(body.step(frame, earthGravity, {}, 0.0), impact);
    // The smallest loss is 0.14, so the value becomes round(0.86² × 145000) = round(107242) =
    // 107242.
    EXPECT_DOUBLE_EQ(body.integrity, 1.0 - 0.14);
    EXPECT_EQ(body.crackCount, 1);
    EXPECT_EQ(body.currentValueUSD, std::round(body.integrity * body.integrity * 145000.0));

    // With the threshold one representable step above the impact, the threshold is not met and the
    // body is untouched.
    SimCargoBody spared = fallingOntoTheFloor(std::nextafter(impact, 100.0));
    spared.step(frame, earthGravity, {}, 0.0);
    EXPECT_EQ(spared.integrity, 1.0);
    EXPECT_EQ(spared.crackCount, 0);
    EXPECT_EQ(spared.currentValueUSD, 145000.0);
}

TEST(SimCargoBody, HardImpactsCostAtMostTheLargestAmountAndStopAtZero)
{
    SimCargoBody body = grandPiano();
    // A fall at 1000 per second costs the largest loss, 0.68, taking integrity from 1 to 0.32,
    // then to 0 and no lower. The crack count still rises on each impact.
    const std::vector<double> expectedIntegrity{0.32, 0.0, 0.0};
    for (std::size_t impactIndex = 0; impactIndex < expectedIntegrity.size(); ++impactIndex) {
        body.position.y = 0.0;
        body.velocity = SimVec3{3.0, -1000.0, -2.0};
        const double impact = body.step(frame, earthGravity, {}, 0.0);
        EXPECT_GT(impact, 100.0);
        EXPECT_NEAR(body.integrity, expectedIntegrity[impactIndex], 1e-12);
        EXPECT_GE(body.currentValueUSD, 0.0);
        EXPECT_EQ(body.crackCount, static_cast<std::int64_t>(impactIndex + 1));
        // The bounce keeps 72 % of the horizontal speed and turns 22 % of the fall upward.
        EXPECT_GT(body.velocity.y, 0.0);
        EXPECT_LT(body.velocity.x, 3.0);
    }
    EXPECT_EQ(body.currentValueUSD, 0.0);
}

TEST(SimCargoBody, HandsPullAsOneSpringAtTheirCentroidWithCarriedDrag)
{
    const SimVec3 hand{1.0, 2.5, -0.5};
    SimCargoBody oneHand = grandPiano();
    SimCargoBody twoHands = grandPiano();
    SimCargoBody spreadHands = grandPiano();
    const std::vector<SimVec3> one{hand};
    const std::vector<SimVec3> two{hand, hand};
    // The centroid of (0, 2.5, 0) and (2, 2.5, -1) is (1, 2.5, -0.5), the single hand's position.
    const std::vector<SimVec3> spread{SimVec3{0.0, 2.5, 0.0}, SimVec3{2.0, 2.5, -1.0}};
    oneHand.step(frame, earthGravity, one, 0.0);
    twoHands.step(frame, earthGravity, two, 0.0);
    spreadHands.step(frame, earthGravity, spread, 0.0);

    EXPECT_GT(oneHand.velocity.x, 0.0);
    EXPECT_LT(oneHand.velocity.z, 0.0);
    // Exact doubling shows that each hand adds the same pull toward the shared centroid.
    EXPECT_EQ(twoHands.velocity.x, 2.0 * oneHand.velocity.x);
    EXPECT_EQ(twoHands.velocity.z, 2.0 * oneHand.velocity.z);
    // Two hands around the same centroid pull like two hands at it.
    EXPECT_DOUBLE_EQ(spreadHands.velocity.x, twoHands.velocity.x);

    // Hands at the body's own centre leave only gravity, under the strong carried drag.
    SimCargoBody held = grandPiano();
    // Both hands at the centre give a zero offset, so velocity.y is -9.81/60 × (1 - 1.85/60) ≈
    // -0.1585, against ≈ -0.1631 for the free fall below.
    const std::vector<SimVec3> atCentre{held.position, held.position};
    held.step(frame, earthGravity, atCentre, 0.0);
    EXPECT_DOUBLE_EQ(held.velocity.y, -earthGravity * frame * (1.0 - frame * 1.85));
    SimCargoBody falling = grandPiano();
    falling.step(frame, earthGravity, {}, 0.0);
    EXPECT_DOUBLE_EQ(falling.velocity.y, -earthGravity * frame * (1.0 - frame * 0.16));
}

TEST(SimCargoBody, GrandPianoDropCracksOnceOnItsFirstLanding)
{
    SimCargoBody body = grandPiano();
    int firstLandingStep = 0;
    double firstImpact = 0.0;
    // Runs 80 frames, records the first step that reports an impact, and requires every later
    // bounce to stay under the 2.4 threshold.
    for (int stepNumber = 1; stepNumber <= 80; ++stepNumber) {
        const double impact = body.step(frame, earthGravity, {}, 0.0);
        if (impact > 0.0 && firstLandingStep == 0) {
            firstLandingStep = stepNumber;
            firstImpact = impact;
        }
        if (stepNumber > firstLandingStep && firstLandingStep != 0) {
            EXPECT_LT(impact, 2.4) << stepNumber;
        }
    }
    EXPECT_EQ(firstLandingStep, 44);
    EXPECT_NEAR(firstImpact, 4.975, 0.001);
    // Integrity 0.57675 gives round(0.57675² × 145000) = round(48232.88) = 48233, and one landing
    // above the threshold means one crack.
    EXPECT_NEAR(body.integrity, 0.57675, 0.00001);
    EXPECT_EQ(body.currentValueUSD, 48233.0);
    EXPECT_EQ(body.crackCount, 1);
}

TEST(SimCargoBody, JsonRoundTripAndStrictDecoding)
{
    SimCargoBody body = grandPiano();
    for (int stepNumber = 0; stepNumber < 50; ++stepNumber) {
        body.step(frame, earthGravity, {}, 0.0);
    }
    // The round trip goes through compact text, so every double must survive exactly for the two
    // bodies to compare equal.
    const json::Value encoded = body.toJSON();
    EXPECT_EQ(SimCargoBody::fromJSON(json::decode(json::encodeCompact(encoded))), body);
    // The velocity member is a plain SimVec3 object and decodes on its own.
    EXPECT_EQ(SimVec3::fromJSON(encoded["velocity"]), body.velocity);

    struct Case {
        const char* key;
        json::Value replacement; // null removes the key
        json::DecodingErrorKind kind;
    };
    // The cases are removed top-level keys, a fraction where an integer is stored, a string where
    // a number is stored, and a velocity missing z. The last one fails inside the nested vector
    // decode with keyNotFound.
    const std::vector<Case> cases{
        {"label", nullptr, json::DecodingErrorKind::keyNotFound},
        {"position", nullptr, json::DecodingErrorKind::keyNotFound},
        {"impactThresholdG", nullptr, json::DecodingErrorKind::keyNotFound},
        {"crackCount", 1.5, json::DecodingErrorKind::typeMismatch},
        {"massKg", "heavy", json::DecodingErrorKind::typeMismatch},
        {"velocity", json::Value{{"x", 0.0}, {"y", 0.0}}, json::DecodingErrorKind::keyNotFound},
    };
    for (const Case& testCase : cases) {
        json::Value broken = encoded;
        if (testCase.replacement.is_null()) {
            broken.erase(testCase.key);
        } else {
            broken[testCase.key] = testCase.replacement;
        }
        try {
            SimCargoBody::fromJSON(broken);
            // Reached only if decoding accepted the broken value.
            ADD_FAILURE() << testCase.key;
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), testCase.kind) << testCase.key;
        }
    }
}

// A saved body is outside input: a mass below the floor or a crack count at its end must not
// turn the next step into NaN or an overflow.
TEST(SimCargoBody, RestoredBodiesStepSoundlyWhateverTheyHold)
{
    json::Value light = grandPiano().toJSON();
    // A saved mass of 0, below the constructor's floor, is decoded and then stepped with one hand
    // pulling. The position must stay finite and the body must still encode.
    light["massKg"] = 0.0;
    SimCargoBody restored = SimCargoBody::fromJSON(light);
    restored.step(frame, earthGravity, std::vector<SimVec3>{SimVec3{0.0, 3.0, 0.0}}, 0.0);
    EXPECT_TRUE(std::isfinite(restored.position.y));
    EXPECT_NO_THROW(json::encodeCompact(restored.toJSON()));

    json::Value cracked = grandPiano().toJSON();
    // A threshold of -1 is under any impact the step can report, and y at -1 puts the body below
    // the floor, so a landing on this step would crack the body. The count must then stay at its
    // maximum.
    cracked["crackCount"] = std::numeric_limits<std::int64_t>::max();
    cracked["impactThresholdG"] = -1.0;
    cracked["position"]["y"] = -1.0;
    SimCargoBody worn = SimCargoBody::fromJSON(cracked);
    worn.step(frame, earthGravity, {}, 0.0);
    EXPECT_EQ(worn.crackCount, std::numeric_limits<std::int64_t>::max());
}

TEST(SimVec3, LengthAndArithmetic)
{
    const SimVec3 vector{3.0, 4.0, 12.0};
    // 3² + 4² + 12² = 169, whose root 13 is exact, so EXPECT_EQ can compare the doubles directly.
    EXPECT_EQ(vector.length(), 13.0);
    EXPECT_EQ((vector + SimVec3{1.0, 1.0, 1.0}), (SimVec3{4.0, 5.0, 13.0}));
    EXPECT_EQ(vector - vector, SimVec3::zero);
    EXPECT_EQ(vector * -2.0, (SimVec3{-6.0, -8.0, -24.0}));
}

} // namespace
