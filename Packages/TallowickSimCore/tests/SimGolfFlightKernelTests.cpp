/*
 * Checks simulateDrive, which takes launch speed, launch angle, spin, gravity, air density and a
 * wind vector, and returns carry and apex in yards, flight time, and a landing point in metres.
 * The cases cover worked drives under lunar and Earth gravity, spin and wind having no effect
 * without air, the shortest flights, a 28 s cap on balls that never land, wind acting through the
 * air-relative velocity, and the JSON record round trip.
 */
#include "TallowickSimCore/SimGolfFlightKernel.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace json = platform::json;

namespace {

// Converts the landing point's metres into the yards used for carry and apex; carry must equal
// landingPoint.z times this factor.
constexpr double yardsPerMetre = 1.09361;

TEST(SimGolfFlightKernel, WorkedDrivesOnTheMoonAndOnEarth)
{
    struct Case {
        const char* name;
        double speed, launch, spin, gravity, density;
        double carryYards, apexYards, flightSeconds;
    };
    // Flight times are compared to 1e-9 because they are whole multiples of the integration step.
    // The moon drive lands at 1544.18 m, and 1544.18 × 1.09361 ≈ 1688.73 yd.
    const std::vector<Case> cases{
        {"moon", 76.0, 13.5, 2400.0, 1.62, 0.02, 1688.73, 105.79, 22.06},
        {"earth", 70.0, 12.0, 2700.0, 9.81, 1.225, 184.76, 13.51, 3.68},
    };
    for (const Case& testCase : cases) {
        const SimGolfShotResult result =
            SimGolfFlightKernel::simulateDrive(testCase.speed, testCase.launch, testCase.spin,
                                               testCase.gravity, testCase.density, SimVec3::zero);
        EXPECT_NEAR(result.carryYards, testCase.carryYards, 0.01) << testCase.name;
        EXPECT_NEAR(result.apexYards, testCase.apexYards, 0.01) << testCase.name;
        EXPECT_NEAR(result.flightSeconds, testCase.flightSeconds, 1e-9) << testCase.name;
        EXPECT_EQ(result.landingPoint.x, 0.0) << testCase.name;
        EXPECT_LE(result.landingPoint.y, 0.0) << testCase.name;
        EXPECT_NEAR(result.carryYards, result.landingPoint.z * yardsPerMetre, 1e-9);
    }
    const SimGolfShotResult moon =
        SimGolfFlightKernel::simulateDrive(76.0, 13.5, 2400.0, 1.62, 0.02, SimVec3::zero);
    EXPECT_NEAR(moon.landingPoint.z, 1544.18, 0.01);
}

TEST(SimGolfFlightKernel, WithoutAirTheSpinHasNoEffect)
{
    const SimGolfShotResult spinless =
        SimGolfFlightKernel::simulateDrive(50.0, 30.0, 0.0, 9.81, 0.0, SimVec3::zero);
    // The spinning shot also carries a wind, so with zero density neither spin nor wind may change
    // any field of the result.
    const SimGolfShotResult spinning =
        SimGolfFlightKernel::simulateDrive(50.0, 30.0, 6000.0, 9.81, 0.0, SimVec3{3.0, 0.0, 1.0});
    EXPECT_EQ(spinless, spinning);
    // A drag-free parabola from the tee, apart from the 0.01 s integration error.
    const double rise = 50.0 * std::sin(30.0 * M_PI / 180.0);
    // The vertical launch speed is 50 × sin 30° = 25 m/s, so the expected apex is the 0.05 m start
    // height plus 25² / (2 × 9.81) ≈ 31.86 m.
    EXPECT_NEAR(spinless.apexYards / yardsPerMetre, 0.05 + rise * rise / (2.0 * 9.81), 0.2);
}

TEST(SimGolfFlightKernel, ShortFlightsEndOnTheFirstStepsBelowTheTee)
{
    const SimGolfShotResult dropped =
        SimGolfFlightKernel::simulateDrive(0.0, 13.5, 2400.0, 9.81, 1.225, SimVec3::zero);
    // With no speed the ball only falls from its 0.05 m start and has no carry; the apex equals
    // that start height.
    EXPECT_NEAR(dropped.flightSeconds, 0.10, 1e-9);
    EXPECT_EQ(dropped.carryYards, 0.0);
    EXPECT_EQ(dropped.apexYards, 0.05 * yardsPerMetre);

    const SimGolfShotResult skim =
        SimGolfFlightKernel::simulateDrive(60.0, 0.0, 2400.0, 9.81, 1.225, SimVec3::zero);
    EXPECT_NEAR(skim.flightSeconds, 0.13, 1e-9);
    EXPECT_NEAR(skim.carryYards, 8.4, 0.05);
    EXPECT_EQ(skim.apexYards, 0.05 * yardsPerMetre);
}

TEST(SimGolfFlightKernel, BallsThatNeverComeDownStopAfterTwentyEightSeconds)
{
    // Zero or upward gravity keeps the ball aloft, so the flight stops at the time cap with the
    // ball still above ground.
    for (const double gravity : {0.0, -1.0}) {
        const SimGolfShotResult result =
            SimGolfFlightKernel::simulateDrive(40.0, 20.0, 2000.0, gravity, 1.225, SimVec3::zero);
        // The 28 s cap may be passed by less than a microsecond of accumulated step time.
        EXPECT_GE(result.flightSeconds, 28.0) << gravity;
        EXPECT_LT(result.flightSeconds, 28.0 + 1e-6) << gravity;
        EXPECT_GT(result.landingPoint.y, 0.0) << gravity;
    }
}

TEST(SimGolfFlightKernel, WindActsThroughTheAirRelativeVelocity)
{
    const SimGolfShotResult calm =
        SimGolfFlightKernel::simulateDrive(70.0, 12.0, 2700.0, 9.81, 1.225, SimVec3::zero);
    const SimGolfShotResult headWind = SimGolfFlightKernel::simulateDrive(
        70.0, 12.0, 2700.0, 9.81, 1.225, SimVec3{0.0, 0.0, -8.0});
    const SimGolfShotResult crossWind =
        SimGolfFlightKernel::simulateDrive(70.0, 12.0, 2700.0, 9.81, 1.225, SimVec3{6.0, 0.0, 0.0});
    // A −Z wind shortens carry and a +X wind pushes the ball sideways, while a calm shot stays
    // exactly on x = 0.
    EXPECT_LT(headWind.landingPoint.z, calm.landingPoint.z);
    EXPECT_GT(crossWind.landingPoint.x, 0.5);
    EXPECT_EQ(calm.landingPoint.x, 0.0);
}

TEST(SimGolfFlightKernel, ResultJsonRoundTrip)
{
    const SimGolfShotResult result =
        SimGolfFlightKernel::simulateDrive(76.0, 13.5, 2400.0, 1.62, 0.02, SimVec3::zero);
    const json::Value encoded = json::decode(json::encodeCompact(result.toJSON()));
    EXPECT_EQ(SimGolfShotResult::fromJSON(encoded), result);
    json::Value missing = encoded;
    // A missing required key must make decoding throw.
    missing.erase("landingPoint");
    EXPECT_THROW(SimGolfShotResult::fromJSON(missing), json::DecodingError);
}

} // namespace
