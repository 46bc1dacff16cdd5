#pragma once

// The app-preview trailer: the world played through four promotional positions under a slowly
// orbiting camera, each act under its caption card, rendered offscreen at 60 frames per second
// beside a synthesised stereo soundtrack, written as H.264 High and AAC in MPEG-4, then
// measured from the written file.

#include "asset-io/listing/OffscreenRender.h"
#include "engine/world/VollaryPlayableGameWorld.h"
#include "platform/draw/Canvas.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace VollarySubmissionMediaForge {

// What the written movie measures.
struct TrailerMeasurement {
    std::int64_t w = 0;
    std::int64_t h = 0;
    // Seconds, to two decimals.
    double dur = 0;
    // Nominal frames per second of the first video track, to one decimal.
    double fps = 0;
    bool audio = false;
    std::int64_t bytes = 0;

    friend bool operator==(const TrailerMeasurement&, const TrailerMeasurement&) = default;
};

// The store's trailer is the default; a shorter or smaller one runs the same road with the
// act boundaries at the same fractions of its length and a soundtrack of its length.
struct TrailerSettings {
    std::int64_t frameCount = 900;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
};

inline constexpr int trailerFramesPerSecond = 60;
// The promotional position each act is played from: the showcase, backgammon's dice in flight,
// Ur from close by and Kalah, so that each act shows the game its caption names.
inline constexpr std::array<std::int64_t, 4> trailerActPromoPositions = {0, 1, 4, 6};
inline constexpr int soundtrackSampleRate = 44100;
inline constexpr const char* fallbackCaptionHeadline = "TALLOWICK VOLLARY";
inline constexpr const char* fallbackCaptionSubline =
    "2-Player Turn-by-Turn \u00B7 Table Link \u00B7 Zero Ads";

// Writes the movie beside `to`, replaces the file there with it once it is complete and
// measures it. Throws TrailerError when the movie cannot be started (including a machine
// without an H.264 encoder or a folder that takes no file beside `to`). Frames that cannot be
// rendered show only in the measurement; when the writer fails part-way or the movie cannot be
// completed, the file at `to` stays as it was and the measurement is all zeros.
TrailerMeasurement render1080p60StereoTrailer(VollaryPlayableGameWorld& world,
                                              const OffscreenRender& render,
                                              const std::filesystem::path& to,
                                              const TrailerSettings& settings = {});

// Whether the picture of every act whose caption names a game is of that game: the world is
// set to each act's position in turn and its mode compared with the caption's. Leaves the world
// in the last position set.
bool trailerActsShowTheirGames(VollaryPlayableGameWorld& world);

// The frame that starts act `act` (0 to 3), and the act that frame `frame` belongs to.
std::int64_t trailerActFirstFrame(std::int64_t act, std::int64_t frameCount);
std::int64_t trailerActOfFrame(std::int64_t frame, std::int64_t frameCount);

// Interleaved stereo, left first, at 44.1 kHz: pads, four kicks and an arpeggio, faded in and
// out. A negative or not-a-number duration gives no samples.
std::vector<std::int16_t> synthesizeStereoPCMInt16(double durationSeconds);

// The caption card on a transparent canvas of the given size; none when the canvas cannot be
// made.
std::optional<platform::draw::Canvas> makeCaptionOverlay(std::int64_t width, std::int64_t height,
                                                         std::string_view headline,
                                                         std::string_view subline);

// One chunk of the soundtrack: frameCount frames from startFrame, or fewer at its end.
struct AudioChunk {
    std::int64_t startFrame = 0;
    double sampleRate = soundtrackSampleRate;
    std::vector<std::int16_t> interleaved;
};
// None when the chunk starts at or beyond the end of the samples.
std::optional<AudioChunk> makeAudioSampleBufferInt16(std::span<const std::int16_t> samples,
                                                     std::int64_t startFrame,
                                                     std::int64_t frameCount, double sr);

// The measurement of an MPEG-4 file, read from its boxes; zeros for what cannot be read.
TrailerMeasurement measureMovie(const std::filesystem::path& movie);

} // namespace VollarySubmissionMediaForge
