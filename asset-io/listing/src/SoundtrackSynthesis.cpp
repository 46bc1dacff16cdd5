/*
 * Synthesises the trailer's soundtrack as interleaved stereo 16-bit samples, left then right, one
 * pair per frame. Each frame is computed from its time alone: two sine pads that differ per
 * channel, plus a kick and an arpeggio shared by both. The sum is faded in and out, then clamped.
 * A second function slices that sample array into frame-aligned chunks for the movie writer.
 */
#include "asset-io/listing/TrailerWriter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VollarySubmissionMediaForge {

namespace {

constexpr double twoPi = 6.283185307179586;
// 2π × 130.81, 2π × 196.0 and 2π × 246.94, as the score gives them.
constexpr double lowPadRate = 821.9034700321616;
constexpr double fifthPadRate = 1231.5043202071988;
constexpr double thirdPadRate = 1551.569779754927;
constexpr std::array<double, 4> kickStarts = {0.05, 3.75, 7.5, 11.5};
constexpr double kickLength = 0.7;
constexpr std::array<double, 4> arpeggioNotes = {523.25, 659.25, 783.99, 1046.5};
constexpr double clampLevel = 0.92;

// Sounds only inside the listed windows of 0.7 s each. Inside a window, both the amplitude and the
// pitch decay from the window's start.
double kick(double t)
{
    for (const double start : kickStarts) {
        if (t >= start && t < start + kickLength) {
            const double tau = t - start;
            return 0.36 * std::exp(-9.0 * tau) *
                   std::sin(twoPi * tau * (72.0 + 42.0 * std::exp(-18.0 * tau)));
        }
    }
    return 0;
}

double arpeggio(double t)
{
    // The note changes every quarter second and cycles through the four notes. At t = 0.6, 4t =
    // 2.4 selects the third. The envelope restarts each quarter via fmod.
    const auto note = static_cast<std::size_t>(static_cast<std::int64_t>(4.0 * t) % 4);
    return 0.14 * std::exp(-14.0 * std::fmod(t, 0.25)) * std::sin(twoPi * arpeggioNotes[note] * t);
}

std::int16_t sampleOf(double value)
{
    // Clamping to ±0.92 keeps the peak at ±30145 after truncation (0.92 × 32767 = 30145.64), away
    // from full scale.
    return static_cast<std::int16_t>(std::clamp(value, -clampLevel, clampLevel) * 32767.0);
}

} // namespace

std::vector<std::int16_t> synthesizeStereoPCMInt16(double durationSeconds)
{
    // Written as a negation, so a NaN duration is also rejected.
    if (!(durationSeconds > 0)) {
        return {};
    }
    // Frames are truncated, so a fraction of a frame at the end is dropped.
    const auto frames = static_cast<std::int64_t>(durationSeconds * soundtrackSampleRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2, 0);
    for (std::int64_t index = 0; index < frames; ++index) {
        const double t = static_cast<double>(index) / soundtrackSampleRate;
        const double leftPad = 0.08 * std::sin(lowPadRate * t) + 0.05 * std::sin(fifthPadRate * t);
        const double rightPad =
            0.05 * std::sin(thirdPadRate * t) + 0.08 * std::sin(lowPadRate * t + 0.25);
        const double shared = kick(t) + arpeggio(t);
        // Fades in over the first 0.35 s and out over the last 0.55 s. At t = 0.1 the gain is
        // about 0.29.
        const double gain = std::min(t / 0.35, 1.0) * std::min((durationSeconds - t) / 0.55, 1.0);
        samples[static_cast<std::size_t>(index) * 2] = sampleOf(gain * (leftPad + shared));
        samples[static_cast<std::size_t>(index) * 2 + 1] = sampleOf(gain * (rightPad + shared));
    }
    return samples;
}

// Frames are sample pairs. For 10 samples (5 frames), startFrame 3 and frameCount 4 give first = 6
// and end = 10, so the chunk holds 2 frames. A start at or after the last frame gives no chunk.
std::optional<AudioChunk> makeAudioSampleBufferInt16(std::span<const std::int16_t> samples,
                                                     std::int64_t startFrame,
                                                     std::int64_t frameCount, double sr)
{
    const auto sampleCount = static_cast<std::int64_t>(samples.size());
    if (startFrame < 0 || frameCount <= 0 || startFrame > sampleCount / 2) {
        return std::nullopt;
    }
    const std::int64_t first = 2 * startFrame;
    // The end is clipped to the array, so a request past the end yields only the frames that
    // remain.
    const std::int64_t end = std::min(first + 2 * std::min(frameCount, sampleCount), sampleCount);
    if (first >= end) {
        return std::nullopt;
    }
    // An odd trailing sample would be half a frame: it is left out.
    const std::int64_t frames = (end - first) / 2;
    if (frames == 0) {
        return std::nullopt;
    }
    AudioChunk chunk;
    chunk.startFrame = startFrame;
    chunk.sampleRate = sr;
    chunk.interleaved.assign(samples.begin() + first, samples.begin() + first + 2 * frames);
    return chunk;
}

} // namespace VollarySubmissionMediaForge
