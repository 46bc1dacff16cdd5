/*
 * Uses worked cases to check how an event's intensity and sharpness split across the two motors
 * and how durations become milliseconds. It also checks how the events of one pattern merge, which
 * patterns make() refuses, and that the last of duplicate parameters counts.
 */
#include "platform/haptics/RumbleCommand.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::haptics;

namespace {

// Every event starts at 0, so HapticPattern::make accepts it whenever its duration is valid.
HapticEvent event(HapticEventType type, float intensity, float sharpness, double duration)
{
    return HapticEvent{type,
                       {{HapticEventParameterID::hapticIntensity, intensity},
                        {HapticEventParameterID::hapticSharpness, sharpness}},
                       0.0,
                       duration};
}

} // namespace

TEST(RumbleCommand, IntensityIsSplitBetweenTheMotorsBySharpnessAndTheDurationKept)
{
    struct Case {
        HapticEvent event;
        RumbleCommand expected;
    };
    // First case: 0.65 × 0.15 × 65535 rounds to 6390, 0.65 × 0.85 × 65535 to 36208, and 0.04 s to
    // 40 ms. In the 0.5/0.5 case, 0.25 × 65535 = 16383.75 rounds to 16384. In the no-parameter
    // case, 0.5 × 65535 = 32767.5 rounds away from zero to 32768.
    const Case cases[] = {
        {event(HapticEventType::hapticTransient, 0.65f, 0.85f, 0.04), {6390, 36208, 40}},
        {event(HapticEventType::hapticContinuous, 1.0f, 0.35f, 0.11), {42598, 22937, 110}},
        {event(HapticEventType::hapticContinuous, 1.0f, 0.8f, 0.35), {13107, 52428, 350}},
        {event(HapticEventType::hapticTransient, 1.0f, 0.0f, 0.5), {65535, 0, 500}},
        {event(HapticEventType::hapticTransient, 1.0f, 1.0f, 0.5), {0, 65535, 500}},
        {event(HapticEventType::hapticTransient, 0.0f, 0.5f, 0.5), {0, 0, 500}},
        // Out-of-range values are held to 0 to 1; no duration still rumbles for a moment.
        {event(HapticEventType::hapticTransient, 3.0f, -1.0f, 0.0), {65535, 0, 1}},
        {event(HapticEventType::hapticTransient, std::nanf(""), 0.5f, 0.0004), {0, 0, 1}},
        {event(HapticEventType::hapticContinuous, 0.5f, 0.5f, 1000.0), {16384, 16384, 65535}},
        // Without parameters: intensity 1, sharpness 0.5.
        {HapticEvent{HapticEventType::hapticTransient, {}, 0.0, 0.1}, {32768, 32768, 100}},
    };
    // The index is streamed into each failure message so that the failing case can be identified.
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto pattern = HapticPattern::make({cases[index].event});
        ASSERT_TRUE(pattern) << index;
        const RumbleCommand command = RumbleCommand::forPattern(*pattern);
        EXPECT_EQ(command.lowFrequency, cases[index].expected.lowFrequency) << index;
        EXPECT_EQ(command.highFrequency, cases[index].expected.highFrequency) << index;
        EXPECT_EQ(command.durationMilliseconds, cases[index].expected.durationMilliseconds)
            << index;
    }
}

TEST(RumbleCommand, EventsOfOnePatternPlayTogether)
{
    const auto pattern =
        HapticPattern::make({event(HapticEventType::hapticTransient, 1.0f, 0.0f, 0.05),
                             event(HapticEventType::hapticContinuous, 0.5f, 1.0f, 0.2)});
    ASSERT_TRUE(pattern);
    // Per motor the stronger event wins. The low motor takes 65535 from the first event and the
    // high motor takes 32768 from the second. The duration is the longer 200 ms.
    EXPECT_EQ(RumbleCommand::forPattern(*pattern), (RumbleCommand{65535, 32768, 200}));
    // An empty pattern is valid and gives the initial silent 1 ms command.
    EXPECT_EQ(RumbleCommand::forPattern(*HapticPattern::make({})), (RumbleCommand{0, 0, 1}));
}

TEST(HapticPattern, RefusesLaterEventsAndImpossibleDurations)
{
    HapticEvent later = event(HapticEventType::hapticTransient, 1.0f, 0.5f, 0.1);
    later.relativeTime = 0.25;
    // A start at 0.25 s is refused, as are negative, NaN and infinite durations below.
    EXPECT_FALSE(HapticPattern::make({later}));
    EXPECT_FALSE(HapticPattern::make({event(HapticEventType::hapticTransient, 1.0f, 0.5f, -0.1)}));
    EXPECT_FALSE(
        HapticPattern::make({event(HapticEventType::hapticTransient, 1.0f, 0.5f, std::nan(""))}));
    EXPECT_FALSE(
        HapticPattern::make({event(HapticEventType::hapticTransient, 1.0f, 0.5f, INFINITY)}));
}

TEST(HapticEvent, TheLastParameterOfAKindCounts)
{
    const HapticEvent repeated{HapticEventType::hapticTransient,
                               {{HapticEventParameterID::hapticSharpness, 0.2f},
                                {HapticEventParameterID::hapticSharpness, 0.9f}},
                               0.0,
                               0.1};
    // The second sharpness wins; intensity, which is not given, falls back to its default.
    EXPECT_EQ(repeated.sharpness(), 0.9f);
    EXPECT_EQ(repeated.intensity(), HapticEvent::defaultIntensity);
}
