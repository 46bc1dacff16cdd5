/*
 * Tests the haptics three ways: the signature table against an independent list of expected feels,
 * the player with no haptics hardware, and the player driving a virtual controller. The tests that
 * need hardware present or absent skip themselves when the machine doesn't match.
 */
#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"

#include "RawValueRoundTrip.h"
#include "VirtualRumbleController.h"

#include "platform/haptics/RumbleCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace platform::haptics;
using Signature = TeskWeaponHapticSignatureV1250;

namespace {

// One expected row, written out apart from the feel table so that a changed value in either one
// fails the test.
struct SignatureCase {
    Signature signature;
    std::string_view rawValue;
    HapticEventType type;
    float intensity;
    float sharpness;
    double duration;
};

constexpr SignatureCase signatureCases[] = {
    {Signature::mk18CrispSear, "mk18CrispSear", HapticEventType::hapticTransient, 0.65f, 0.85f,
     0.04},
    {Signature::benelliM4HeavyThump, "benelliM4HeavyThump", HapticEventType::hapticContinuous,
     1.00f, 0.35f, 0.11},
    {Signature::magnum50HandCannon, "magnum50HandCannon", HapticEventType::hapticTransient, 0.92f,
     0.60f, 0.08},
    {Signature::headshotSkullPopCrunch, "headshotSkullPopCrunch", HapticEventType::hapticTransient,
     0.95f, 0.95f, 0.06},
    {Signature::conEdCoreElectricHum, "conEdCoreElectricHum", HapticEventType::hapticContinuous,
     0.32f, 0.72f, 0.18},
    {Signature::substationPowerSurge, "substationPowerSurge", HapticEventType::hapticContinuous,
     1.00f, 0.80f, 0.35},
};

} // namespace

TEST(TeskWeaponHapticSignatureV1250, EverySignatureIsOneEventOfItsOwnFeel)
{
    RawValueTable<Signature, std::string_view> table{{}, {"Magnum50HandCannon", ""}};
    for (const SignatureCase& expected : signatureCases) {
        table.cases.emplace_back(expected.signature, expected.rawValue);
    }
    expectRawValueRoundTrip(
        table, allWeaponHapticSignatures, [](Signature signature) { return rawValue(signature); },
        weaponHapticSignatureFromRawValue);
    for (const SignatureCase& expected : signatureCases) {
        SCOPED_TRACE(std::string(expected.rawValue));

        const auto pattern = TeskWeaponCoreHapticsV1250::hapticPattern(expected.signature);
        ASSERT_TRUE(pattern);
        ASSERT_EQ(pattern->events().size(), 1u);
        const HapticEvent& event = pattern->events()[0];
        EXPECT_EQ(event.eventType, expected.type);
        // Exact equality holds because the values are copied straight from the feel table with no
        // arithmetic.
        EXPECT_EQ(event.relativeTime, 0.0);
        EXPECT_EQ(event.duration, expected.duration);
        const std::vector<HapticEventParameter> parameters{
            {HapticEventParameterID::hapticIntensity, expected.intensity},
            {HapticEventParameterID::hapticSharpness, expected.sharpness}};
        EXPECT_EQ(event.parameters, parameters);
    }
}

TEST(TeskWeaponCoreHapticsV1250, WithoutHapticsHardwareRequestsAreOnlyCounted)
{
    // Skipped when real hardware is present, because the constructor would then make an engine and
    // the null-engine check would fail.
    if (HapticEngine::capabilitiesForHardware().supportsHaptics) {
        GTEST_SKIP() << "a game controller with rumble is attached to this machine";
    }
    TeskWeaponCoreHapticsV1250 haptics;
    for (int request = 0; request < 3; ++request) {
        haptics.play(Signature::magnum50HandCannon);
    }
    // Without support the constructor returns before making an engine, yet each of the three
    // play() calls was still counted.
    EXPECT_EQ(haptics.engine(), nullptr);
    EXPECT_EQ(haptics.triggeredCount(), 3);
    // shared() returns the same function-local static on every call.
    EXPECT_EQ(&TeskWeaponCoreHapticsV1250::shared(), &TeskWeaponCoreHapticsV1250::shared());
}

TEST(TeskWeaponCoreHapticsV1250, EverySignatureRumblesAVirtualControllerForItsDuration)
{
    // The virtual controller must be attached before the player is made, because the constructor
    // checks hardware support only once.
    VirtualRumbleController controller;
    if (!controller.isAttached()) {
        GTEST_SKIP() << "SDL cannot attach a virtual game controller here";
    }
    TeskWeaponCoreHapticsV1250 haptics;
    ASSERT_TRUE(haptics.engine());
    EXPECT_TRUE(haptics.engine()->isStarted());

    std::int64_t requests = 0;
    for (const SignatureCase& expected : signatureCases) {
        SCOPED_TRACE(std::string(expected.rawValue));
        // Counts are taken relative to before, so rumbles from earlier cases don't matter.
        const std::size_t before = controller.rumbles().size();
        const std::uint32_t startedAt = VirtualRumbleController::milliseconds();
        haptics.play(expected.signature);
        EXPECT_EQ(haptics.triggeredCount(), ++requests);
        ASSERT_EQ(controller.rumbles().size(), before + 1);
        // The expected motor levels come from the platform's own pattern-to-rumble conversion, so
        // this checks the wiring. The duration check pins that conversion to the feel's seconds
        // rounded to milliseconds, for example 0.04 s to 40.
        const RumbleCommand command = RumbleCommand::forPattern(
            *TeskWeaponCoreHapticsV1250::hapticPattern(expected.signature));
        EXPECT_EQ(controller.rumbles().back().lowFrequency, command.lowFrequency);
        EXPECT_EQ(controller.rumbles().back().highFrequency, command.highFrequency);
        EXPECT_EQ(command.durationMilliseconds,
                  static_cast<std::uint32_t>(std::lround(expected.duration * 1000.0)));

        // The motors stop once the signature's duration has passed.
        ASSERT_TRUE(controller.waitForRumbles(before + 2, std::chrono::seconds(60)));
        // The second rumble is the stop: both motors at 0, logged no sooner than the duration
        // after the start.
        ASSERT_EQ(controller.rumbles().size(), before + 2);
        EXPECT_GE(controller.rumbles().back().milliseconds - startedAt,
                  command.durationMilliseconds);
        EXPECT_EQ(controller.rumbles().back().lowFrequency, 0);
        EXPECT_EQ(controller.rumbles().back().highFrequency, 0);
    }
}
