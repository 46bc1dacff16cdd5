/*
 * GoogleTest cases for the spatialiser and the test-voice generator. mixAt fixes the listener at
 * the origin with +x as right, no walls and a 20 m radius, and leaves the speaker position,
 * velocity, echo wetness and rate to each case. split deinterleaves the output into channels, and
 * firstNonZeroFrame gives the first audible frame. Expected values are traced by hand through the
 * formulas in place and in the frame loop.
 */
#include "TallowickCreatorStudio/VoiceMixing/TeskSpatialProximityVoiceDSPV1020.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using DSP = TeskSpatialProximityVoiceDSPV1020;

const glm::vec3 origin{0.0f, 0.0f, 0.0f};
const glm::vec3 right{1.0f, 0.0f, 0.0f};
const glm::vec3 still{0.0f, 0.0f, 0.0f};

struct Channels {
    std::vector<float> left;
    std::vector<float> right;
};

Channels split(const TeskSpatialVoiceMixResultV1020& result)
{
    Channels channels;
    // Testing index + 1 < size drops any odd trailing sample instead of reading past the end.
    for (std::size_t index = 0; index + 1 < result.stereoInterleavedPCM.size(); index += 2) {
        channels.left.push_back(result.stereoInterleavedPCM[index]);
        channels.right.push_back(result.stereoInterleavedPCM[index + 1]);
    }
    return channels;
}

TeskSpatialVoiceMixResultV1020 mixAt(const std::vector<float>& voice, glm::vec3 speakerPos,
                                     glm::vec3 speakerVel = still, float echoWetness = 0.0f,
                                     float sampleRate = 16000.0f)
{
    return DSP::spatializeMonoVoice(voice, sampleRate, origin, right, speakerPos, speakerVel, 0,
                                    echoWetness, 20.0f);
}

std::size_t firstNonZeroFrame(const std::vector<float>& channel)
{
    // Yields the channel's size when every sample is zero, which the tests use as "never heard".
    return static_cast<std::size_t>(
        std::find_if(channel.begin(), channel.end(), [](float sample) { return sample != 0.0f; }) -
        channel.begin());
}

} // namespace

TEST(TeskSpatialProximityVoiceDSPV1020, ReportsTheGeometryForAnEmptyVoice)
{
    // With the speaker 5 m to the right, gain is 1/(1 + 0.14 × 25) = 1/4.5. One wall gives 11000 ×
    // 0.32 = 3520 Hz, and a still speaker keeps the ratio at 1.
    const TeskSpatialVoiceMixResultV1020 result = DSP::spatializeMonoVoice(
        {}, 16000.0f, origin, right, {5.0f, 0.0f, 0.0f}, still, 1, 0.5f, 20.0f);
    EXPECT_TRUE(result.stereoInterleavedPCM.empty());
    EXPECT_EQ(result.leftRMS, 0.0f);
    EXPECT_EQ(result.rightRMS, 0.0f);
    EXPECT_EQ(result.echoEnergy, 0.0f);
    EXPECT_NEAR(result.distanceAttenuation, 1.0f / 4.5f, 1e-6f);
    EXPECT_NEAR(result.wallCutoffHz, 3520.0f, 1e-3f);
    EXPECT_EQ(result.dopplerPitchRatio, 1.0f);
}

TEST(TeskSpatialProximityVoiceDSPV1020, CentresASpeakerAtTheListener)
{
    const std::vector<float> voice(64, 0.5f);
    // The speaker sits on the listener, so the distance is floored to 0.35 m. That gives gain 1/(1
    // + 0.14 × 0.1225) ≈ 0.98314, and the direction is zero, so the velocity has no radial part
    // and pan is 0.
    const TeskSpatialVoiceMixResultV1020 result = mixAt(voice, origin, {30.0f, 0.0f, 0.0f});
    EXPECT_NEAR(result.distanceAttenuation, 0.983139f, 1e-5f);
    EXPECT_EQ(result.dopplerPitchRatio, 1.0f) << "no direction, no radial speed";
    const Channels channels = split(result);
    ASSERT_EQ(channels.left.size(), 64u);
    EXPECT_EQ(channels.left, channels.right);
    // Filter coefficient 0.81202 at 11000 Hz, pan gain cos(pi/4).
    EXPECT_NEAR(channels.left[0], 0.5f * 0.812019f * 0.707107f * 0.983139f, 1e-6f);
    // By frame 63 the filter error is 0.188^63 of the step, so the output has settled to the dry
    // level times both gains.
    EXPECT_NEAR(channels.left.back(), 0.5f * 0.707107f * 0.983139f, 1e-5f);
    EXPECT_NEAR(result.leftRMS, result.rightRMS, 1e-7f);
}

TEST(TeskSpatialProximityVoiceDSPV1020, PansFullyToEitherSide)
{
    const std::vector<float> voice(256, 0.8f);
    // The right vector is normalised first, so its length does not matter.
    const TeskSpatialVoiceMixResultV1020 leftSide = DSP::spatializeMonoVoice(
        voice, 16000.0f, origin, {2.5f, 0.0f, 0.0f}, {-5.0f, 0.0f, 0.0f}, still, 0, 0.0f, 20.0f);
    const Channels leftChannels = split(leftSide);
    EXPECT_TRUE(std::all_of(leftChannels.right.begin(), leftChannels.right.end(),
                            [](float sample) { return sample == 0.0f; }));
    EXPECT_GT(leftSide.leftRMS, 0.1f);
    EXPECT_EQ(leftSide.rightRMS, 0.0f);

    const TeskSpatialVoiceMixResultV1020 rightSide = mixAt(voice, {5.0f, 0.0f, 0.0f});
    const Channels rightChannels = split(rightSide);
    // At angle pi/2 the float cosine is not exactly 0, so the left channel is only checked against
    // a tolerance scaled by the gain.
    for (const float sample : rightChannels.left) {
        EXPECT_LT(std::abs(sample), 1e-7f * rightSide.distanceAttenuation);
    }
    EXPECT_NEAR(rightChannels.right.back(), 0.8f / 4.5f, 1e-5f);
}

TEST(TeskSpatialProximityVoiceDSPV1020, FadesOutAtTheHearingRadius)
{
    const std::vector<float> voice(2000, 0.5f);
    struct Case {
        float distance;
        float gain;
    };
    // Full level up to 4.5 m inside the 20 m radius, half at 2.25 m inside, none at or beyond.
    const Case cases[] = {
        {15.5f, 1.0f / (1.0f + 0.14f * 15.5f * 15.5f)},
        {17.75f, 0.5f / (1.0f + 0.14f * 17.75f * 17.75f)},
        {20.0f, 0.0f},
        {50.0f, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.distance);
        // The speaker lies straight ahead on -z, perpendicular to right, so pan is 0. Full echo
        // wetness lets the zero-gain cases still show an echo.
        const TeskSpatialVoiceMixResultV1020 result =
            mixAt(voice, {0.0f, 0.0f, -test.distance}, still, 1.0f);
        EXPECT_NEAR(result.distanceAttenuation, test.gain, 1e-6f);
        if (test.gain == 0.0f) {
            const Channels channels = split(result);
            EXPECT_EQ(firstNonZeroFrame(channels.left), channels.left.size());
            EXPECT_EQ(firstNonZeroFrame(channels.right), channels.right.size());
            // With 2000 frames the line of 928 wraps, so wet is non-zero even though every output
            // sample is 0.
            EXPECT_GT(result.echoEnergy, 0.1f) << "the echo line still runs";
        }
    }
}

TEST(TeskSpatialProximityVoiceDSPV1020, DarkensWithEveryWall)
{
    struct Case {
        std::int64_t walls;
        float cutoffHz;
    };
    // Negative counts act as 0. Three walls give 360.4 Hz, below the 480 Hz floor. The int64
    // maximum makes pow underflow to 0, which also lands on the floor.
    const Case cases[] = {{-3, 11000.0f},
                          {0, 11000.0f},
                          {1, 3520.0f},
                          {2, 1126.4f},
                          {3, 480.0f},
                          {10, 480.0f},
                          {std::numeric_limits<std::int64_t>::max(), 480.0f}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.walls);
        const TeskSpatialVoiceMixResultV1020 result = DSP::spatializeMonoVoice(
            {}, 16000.0f, origin, right, {1.0f, 0.0f, 0.0f}, still, test.walls, 0.0f, 20.0f);
        EXPECT_NEAR(result.wallCutoffHz, test.cutoffHz, 1e-3f);
    }
}

TEST(TeskSpatialProximityVoiceDSPV1020, ShiftsThePitchByRadialSpeed)
{
    const glm::vec3 ahead{0.0f, 0.0f, -10.0f};
    struct Case {
        float radialSpeed; // Positive away from the listener.
        float ratio;
    };
    const Case cases[] = {
        {10.0f, 343.0f / 385.0f}, {-20.0f, 343.0f / 259.0f}, {-30.0f, 1.38f},
        {-60.0f, 1.38f},          {200.0f, 0.65f},           {0.0f, 1.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.radialSpeed);
        // The speaker lies 10 m along -z, so the direction is (0, 0, -1). The x and y velocity
        // parts are perpendicular and drop out, leaving a radial speed of exactly
        // test.radialSpeed.
        const TeskSpatialVoiceMixResultV1020 result =
            mixAt({}, ahead, {3.0f, 7.0f, -test.radialSpeed});
        EXPECT_NEAR(result.dopplerPitchRatio, test.ratio, 1e-6f);
    }
}

TEST(TeskSpatialProximityVoiceDSPV1020, ResamplesWithinTheInputLength)
{
    // A step at input sample 70 of 100.
    std::vector<float> step(100, 0.0f);
    std::fill(step.begin() + 70, step.end(), 1.0f);
    const glm::vec3 ahead{0.0f, 0.0f, -1.0f};

    // With ratio 1, frame n reads input n, and the filter output turns non-zero on the first
    // non-zero input.
    const Channels unshifted = split(mixAt(step, ahead));
    EXPECT_EQ(firstNonZeroFrame(unshifted.left), 70u);
    // Approaching: frame 51 reads input position 70.38; the held last sample fills the end.
    const TeskSpatialVoiceMixResultV1020 raised = mixAt(step, ahead, {0.0f, 0.0f, 60.0f});
    EXPECT_EQ(raised.stereoInterleavedPCM.size(), 200u);
    EXPECT_EQ(firstNonZeroFrame(split(raised).left), 51u);
    // Receding fast: frame 99 reads position 64.35, so the step is never heard.
    const TeskSpatialVoiceMixResultV1020 lowered = mixAt(step, ahead, {0.0f, 0.0f, -200.0f});
    EXPECT_EQ(lowered.dopplerPitchRatio, 0.65f);
    EXPECT_EQ(lowered.stereoInterleavedPCM.size(), 200u);
    EXPECT_EQ(firstNonZeroFrame(split(lowered).left), 100u);
}

TEST(TeskSpatialProximityVoiceDSPV1020, EchoesAfterFiftyEightMilliseconds)
{
    struct Case {
        float sampleRate;
        std::size_t lineLength;
    };
    // Each line length is the rate × 0.058: 928, 464 and 2784 frames.
    const Case cases[] = {{16000.0f, 928}, {8000.0f, 464}, {48000.0f, 2784}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sampleRate);
        std::vector<float> impulse(6000, 0.0f);
        impulse[0] = 1.0f;
        const TeskSpatialVoiceMixResultV1020 result =
            mixAt(impulse, origin, still, 1.0f, test.sampleRate);
        const std::vector<float> left = split(result).left;
        // The filter has long forgotten the impulse when its echo returns at full wetness.
        EXPECT_LT(left[test.lineLength - 1], 1e-6f);
        EXPECT_GT(left[test.lineLength], 0.1f);
        // The first return is the filtered impulse written at frame 0, so at wetness 1 it matches
        // the first output sample.
        EXPECT_NEAR(left[test.lineLength], left[0], 1e-6f);
        // The line is fed 0.35 of its own return, so the impulse comes back once more.
        EXPECT_NEAR(left[2 * test.lineLength], 0.35f * left[0], 1e-6f);
        EXPECT_GT(result.echoEnergy, 0.0f);
    }

    std::vector<float> shortImpulse(900, 0.0f);
    shortImpulse[0] = 1.0f;
    // With 900 frames the line is cut to 900 slots. The write position never wraps back to slot 0,
    // so wet stays 0 throughout.
    EXPECT_EQ(mixAt(shortImpulse, origin, still, 1.0f).echoEnergy, 0.0f)
        << "a voice shorter than the line never hears its echo";
}

TEST(TeskSpatialProximityVoiceDSPV1020, NeverLeavesTheSampleRange)
{
    // Inputs up to ±1e30, multiplied through the filter and the echo, still end up within [-1, 1]
    // because of the final clamp.
    const std::vector<float> loud = {1000.0f, -1000.0f, 500.0f, 1e30f, -1e30f, 1000.0f};
    std::vector<float> voice;
    for (int repeat = 0; repeat < 600; ++repeat) {
        voice.insert(voice.end(), loud.begin(), loud.end());
    }
    const TeskSpatialVoiceMixResultV1020 result = mixAt(voice, origin, still, 1.0f);
    for (const float sample : result.stereoInterleavedPCM) {
        ASSERT_LE(std::abs(sample), 1.0f);
    }
    EXPECT_LE(result.leftRMS, 1.0f);
}

TEST(TeskSpatialProximityVoiceDSPV1020, RefusesUnusableRatesAndRightVectors)
{
    const std::vector<float> voice(32, 0.5f);
    // denorm_min is finite and positive but its reciprocal overflows, so it is refused along with
    // 0, a negative rate, infinity and NaN.
    const float rates[] = {0.0f, -16000.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min()};
    for (const float rate : rates) {
        SCOPED_TRACE(rate);
        const TeskSpatialVoiceMixResultV1020 result =
            mixAt(voice, {5.0f, 0.0f, 0.0f}, still, 0.0f, rate);
        EXPECT_TRUE(result.stereoInterleavedPCM.empty());
        // The geometry still yields gain 1/4.5 even when the rate is refused.
        EXPECT_NEAR(result.distanceAttenuation, 1.0f / 4.5f, 1e-6f);
    }
    const TeskSpatialVoiceMixResultV1020 noRight = DSP::spatializeMonoVoice(
        voice, 16000.0f, origin, {0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, still, 0, 0.0f, 20.0f);
    EXPECT_TRUE(noRight.stereoInterleavedPCM.empty());

    // The largest finite rate asks for an echo line far longer than the voice: it still works.
    const TeskSpatialVoiceMixResultV1020 huge =
        mixAt(voice, origin, still, 1.0f, std::numeric_limits<float>::max());
    // The line is cut to the 32 frames of the voice, giving 64 interleaved samples and an echo
    // that never returns.
    EXPECT_EQ(huge.stereoInterleavedPCM.size(), 64u);
    EXPECT_EQ(huge.echoEnergy, 0.0f);
}

TEST(TeskSpatialProximityVoiceDSPV1020, GeneratesTheTestVoice)
{
    // 0.5 s at 16000 Hz is 8000 samples.
    const std::vector<float> voice = DSP::generateTestVoiceWave(220.0f, 0.5f, 16000.0f);
    ASSERT_EQ(voice.size(), 8000u);
    EXPECT_EQ(voice[0], 0.0f);
    // At t = 10/16000 s, 0.55 sin(0.864) + 0.22 sin(1.858) ≈ 0.418 + 0.211.
    EXPECT_NEAR(voice[10], 0.629245f, 1e-5f);
    // 0.77 is the sum of the two partial amplitudes.
    EXPECT_TRUE(std::all_of(voice.begin(), voice.end(),
                            [](float sample) { return std::abs(sample) <= 0.77f; }));

    EXPECT_EQ(DSP::generateTestVoiceWave(420.0f, 0.06f, 16000.0f).size(), 960u);
    EXPECT_TRUE(DSP::generateTestVoiceWave(420.0f, 0.0f, 16000.0f).empty());
    // A negative count and a NaN count both give an empty vector.
    EXPECT_TRUE(DSP::generateTestVoiceWave(420.0f, -1.0f, 16000.0f).empty());
    EXPECT_TRUE(
        DSP::generateTestVoiceWave(420.0f, std::numeric_limits<float>::quiet_NaN(), 16000.0f)
            .empty());
}
