#pragma once

// Reads movies back with FFmpeg's own command-line programs (ffprobe, ffmpeg), so that what the
// tree writes is checked by a reader it did not write.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::media::testing {

struct ProbedStream {
    std::string codecType;
    std::string codecName;
    std::string profile;
    int width = 0;
    int height = 0;
    std::string pixelFormat;
    std::string colorSpace;
    std::string colorTransfer;
    std::string colorPrimaries;
    std::string colorRange;
    std::string averageFrameRate;
    // Frames or audio packets counted by decoding the whole stream.
    std::int64_t frameCount = 0;
    int sampleRate = 0;
    int channelCount = 0;
    double durationSeconds = 0.0;
    // The stream's own average bit rate as the container states it; 0 when it states none.
    std::int64_t bitRate = 0;
};

struct ProbedMovie {
    std::string formatName;
    double durationSeconds = 0.0;
    std::vector<ProbedStream> streams;

    const ProbedStream* firstStream(const std::string& codecType) const;
};

// None when ffprobe cannot read the file.
std::optional<ProbedMovie> probeMovie(const std::filesystem::path& file);
// The presentation time of every decoded video frame, in seconds, in display order.
std::vector<double> videoFrameTimes(const std::filesystem::path& file);
// The display positions (from 0) of the video's key frames.
std::vector<std::int64_t> videoKeyFrameIndices(const std::filesystem::path& file);

// Frame `index` of the video decoded to 8-bit RGB rows (width × height × 3 bytes); empty when
// it cannot be decoded.
std::vector<std::uint8_t> decodeVideoFrameRGB(const std::filesystem::path& file, int index);
// The audio decoded to mono 16-bit samples at `sampleRate`; empty when there is none.
std::vector<std::int16_t> decodeAudioMono(const std::filesystem::path& file, int sampleRate);

// Sound to record and to measure what came back: a sine of `count` samples starting at sample
// `first`, and the level of decoded samples (1 for full scale).
std::vector<float> sineWave(double frequency, double sampleRate, std::size_t first,
                            std::size_t count, float amplitude);
double rootMeanSquare(std::span<const std::int16_t> samples);

} // namespace platform::media::testing
