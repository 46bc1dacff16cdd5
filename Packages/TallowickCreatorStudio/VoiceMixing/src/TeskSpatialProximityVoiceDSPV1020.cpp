/*
 * Spatialises a mono voice in two stages. The helper place first derives gain, direction, Doppler
 * ratio and wall cutoff from the geometry alone, and these are reported even when the audio is
 * refused. The frame loop then does four things in turn: it reads the input at frame × pitchRatio
 * with linear interpolation, smooths it with a one-pole low-pass, adds a circular echo line, and
 * applies the equal-power pan gains with a clamp. The running squares collected in the loop become
 * the RMS figures. The filter state, echo line and echo position carry over from frame to frame,
 * so the frames must be processed in order.
 */
#include "TallowickCreatorStudio/VoiceMixing/TeskSpatialProximityVoiceDSPV1020.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Floor for the listener–speaker distance, which keeps the attenuation finite and the direction
// defined when the speaker sits on the listener.
constexpr float nearestDistance = 0.35f;
constexpr float fadeWidth = 4.5f;
constexpr float speedOfSound = 343.0f;
constexpr float echoDelaySeconds = 0.058f;
constexpr float echoFeedback = 0.35f;

// The parameters that follow from the geometry alone.
struct Placement {
    glm::vec3 direction;
    float distance;
    float gain;
    float pitchRatio;
    float cutoffHz;
};

Placement place(glm::vec3 listenerPos, glm::vec3 speakerPos, glm::vec3 speakerVel,
                std::int64_t occludingWalls, float maxHearingRadiusM)
{
    Placement placement{};
    const glm::vec3 offset = speakerPos - listenerPos;
    placement.distance = std::max(glm::length(offset), nearestDistance);
    // Shorter than 1 for a speaker closer than the nearest distance, which narrows the pan.
    placement.direction = offset / placement.distance;

    // The gain is full up to fadeWidth inside the radius and falls linearly to 0 at the radius.
    // Example: radius 20 and distance 5 give fade 1 and gain 1 / (1 + 0.14 × 25) = 1/4.5.
    const float fade = std::clamp((maxHearingRadiusM - placement.distance) / fadeWidth, 0.0f, 1.0f);
    placement.gain = fade / (1.0f + 0.14f * placement.distance * placement.distance);

    // Positive when the speaker moves away; an approaching speaker raises the pitch.
    const float radialSpeed = glm::dot(speakerVel, placement.direction);
    // Example: a radial speed of 10 gives 385 and a ratio of 0.891. A speed of -30 gives 217,
    // whose raw ratio of 1.58 is capped at 1.38. A speed of -60 gives 91, which is below 120, so
    // the ratio is 1.38. A speed of 200 gives 0.29, which is raised to 0.65.
    const float apparentSpeed = speedOfSound + 4.2f * radialSpeed;
    const float ratio =
        apparentSpeed >= 120.0f ? std::min(speedOfSound / apparentSpeed, 1.38f) : 1.38f;
    placement.pitchRatio = std::max(ratio, 0.65f);

    // Negative wall counts count as 0. One wall gives 3520 Hz and two give 1126.4 Hz. Three give
    // 360.4 Hz, which is raised to the 480 Hz floor.
    const auto walls = static_cast<float>(std::max<std::int64_t>(occludingWalls, 0));
    placement.cutoffHz = std::max(11000.0f * std::pow(0.32f, walls), 480.0f);
    return placement;
}

// The echo line is sampleRate x 58 ms long, at least 1. Its slots beyond the n-th are never
// reached within n frames, so a line longer than the voice is cut to the voice's length: the
// output is the same, and a huge rate cannot ask for a huge line.
std::size_t echoLineLength(float sampleRate, std::size_t frameCount)
{
    // At 16000 Hz this gives a line of 928 frames, so each echo returns 928 frames later.
    const double delay = static_cast<double>(sampleRate * echoDelaySeconds);
    if (delay >= static_cast<double>(frameCount)) {
        return std::max<std::size_t>(frameCount, 1);
    }
    return std::max<std::size_t>(static_cast<std::size_t>(delay), 1);
}

bool isUsableRate(float sampleRate)
{
    // The reciprocal check refuses tiny positive rates such as denorm_min, whose period 1/rate
    // overflows to infinity.
    return std::isfinite(sampleRate) && sampleRate > 0.0f && std::isfinite(1.0f / sampleRate);
}

} // namespace

TeskSpatialVoiceMixResultV1020 TeskSpatialProximityVoiceDSPV1020::spatializeMonoVoice(
    std::span<const float> monoSamples, float sampleRate, glm::vec3 listenerPos,
    glm::vec3 listenerRight, glm::vec3 speakerPos, glm::vec3 speakerVel,
    std::int64_t occludingWalls, float echoWetness, float maxHearingRadiusM)
{
    const Placement placement =
        place(listenerPos, speakerPos, speakerVel, occludingWalls, maxHearingRadiusM);
    TeskSpatialVoiceMixResultV1020 result;
    result.distanceAttenuation = placement.gain;
    result.wallCutoffHz = placement.cutoffHz;
    result.dopplerPitchRatio = placement.pitchRatio;

    const float rightLength = glm::length(listenerRight);
    const std::size_t frameCount = monoSamples.size();
    if (frameCount == 0 || !isUsableRate(sampleRate) || !std::isfinite(rightLength) ||
        rightLength == 0.0f) {
        return result;
    }

    // Equal-power pan: 0 fully left, a quarter turn fully right.
    const float pan = glm::dot(placement.direction, listenerRight / rightLength);
    // pan is the cosine between the direction and the unit right vector. A value of -1 gives angle
    // 0 (left only), 0 gives pi/4 (both channels at 0.707), and 1 or any rounding past 1 gives
    // pi/2.
    const float angle = pan < 1.0f ? (std::max(pan, -1.0f) + 1.0f) * 0.25f * pi : pi / 2.0f;
    const float leftGain = std::cos(angle) * placement.gain;
    const float rightGain = std::sin(angle) * placement.gain;

    const float samplePeriod = 1.0f / sampleRate;
    // This is the RC low-pass coefficient dt/(dt+RC). At 16000 Hz and 11000 Hz it comes to 6.25e-5
    // / (6.25e-5 + 1.447e-5) ≈ 0.812.
    const float filterCoefficient =
        samplePeriod / (samplePeriod + 1.0f / (2.0f * pi * placement.cutoffHz));

    std::vector<float> echo(echoLineLength(sampleRate, frameCount), 0.0f);
    std::size_t echoPosition = 0;
    float lowPassed = 0.0f;
    float leftEnergy = 0.0f;
    float rightEnergy = 0.0f;
    float echoSum = 0.0f;
    const std::size_t last = frameCount - 1;
    result.stereoInterleavedPCM.reserve(2 * frameCount);

    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        // Past the last input sample the last one is held.
        const float position = static_cast<float>(frame) * placement.pitchRatio;
        // Example: a ratio of 1.38 at frame 51 reads position 70.38, which gives index 70, next 71
        // and fraction 0.38. Once index is clamped to last, next equals index, so the
        // interpolation yields that sample unchanged.
        const std::size_t index =
            std::min(static_cast<std::size_t>(std::max(std::trunc(position), 0.0f)), last);
        const std::size_t next = std::min(index + 1, last);
        const float fraction = position - static_cast<float>(index);
        const float input = (1.0f - fraction) * monoSamples[index] + fraction * monoSamples[next];

        lowPassed = lowPassed + filterCoefficient * (input - lowPassed);

        // The slot is read before it is overwritten, so wet is what was written echo.size() frames
        // earlier. The write adds 0.35 of that return back into the line, so each echo comes back
        // again, scaled by echoWetness × 0.35 every round trip.
        const float wet = echoWetness * echo[echoPosition];
        echo[echoPosition] = lowPassed + echoFeedback * wet;

        // The pan gains, and with them the distance gain, act only here. A zero gain silences the
        // output while the echo line and echoSum keep running.
        const float output = lowPassed + wet;
        const float left = std::clamp(output * leftGain, -1.0f, 1.0f);
        const float right = std::clamp(output * rightGain, -1.0f, 1.0f);
        result.stereoInterleavedPCM.push_back(left);
        result.stereoInterleavedPCM.push_back(right);

        echoPosition = (echoPosition + 1) % echo.size();
        leftEnergy += left * left;
        rightEnergy += right * right;
        echoSum += wet * wet;
    }

    // Each RMS is taken over frames, not over interleaved samples. echoEnergy measures wet before
    // gain and clamping.
    const auto count = static_cast<float>(frameCount);
    result.leftRMS = std::sqrt(leftEnergy / count);
    result.rightRMS = std::sqrt(rightEnergy / count);
    result.echoEnergy = std::sqrt(echoSum / count);
    return result;
}

std::vector<float> TeskSpatialProximityVoiceDSPV1020::generateTestVoiceWave(float frequencyHz,
                                                                            float durationSec,
                                                                            float sampleRate)
{
    // A NaN count fails the >= test, and so does infinity via isfinite; both return an empty
    // vector.
    const float count = durationSec * sampleRate;
    if (!std::isfinite(count) || !(count >= 0.0f)) {
        return {};
    }
    std::vector<float> samples;
    const double wanted = std::trunc(static_cast<double>(count));
    // A count beyond any memory fails in the allocation, as any other too large buffer.
    samples.reserve(
        static_cast<std::size_t>(std::min(wanted, static_cast<double>(samples.max_size()))));
    const float twoPi = 2.0f * pi;
    // The loop compares in double, so a count above the size_t range still stops at the truncated
    // count.
    for (std::size_t index = 0; static_cast<double>(index) < wanted; ++index) {
        const float time = static_cast<float>(index) / sampleRate;
        samples.push_back(0.55f * std::sin(twoPi * frequencyHz * time) +
                          0.22f * std::sin(twoPi * (2.15f * frequencyHz) * time));
    }
    return samples;
}
