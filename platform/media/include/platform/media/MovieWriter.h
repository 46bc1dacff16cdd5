#pragma once

// Writes an MPEG-4 movie: one H.264 video track and, when asked, one AAC stereo track. Frames
// are converted to the encoder's 4:2:0 format with BT.709 coefficients, limited range, and the
// movie is tagged BT.709 throughout, so players show the colours that were drawn. Frame i of
// the video is presented at exactly i / framesPerSecond seconds.
//
// A writer belongs to one thread at a time; several writers may run at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace platform::media {

// A failure of the encoder or the file, with the library's own description.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class VideoProfile { baseline, main, high };

// How the encoder trades time for quality: offline for movies made as fast as the machine
// allows, realTime for a recording that has to keep up with the screen.
enum class EncoderPace { offline, realTime };

struct VideoSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int framesPerSecond = 30;
    std::int64_t averageBitRate = 6'500'000;
    // Frames from one key frame to the next at most; 0 means one second's worth.
    int maximumKeyFrameInterval = 0;
    VideoProfile profile = VideoProfile::main;
    EncoderPace pace = EncoderPace::offline;
    // Encoder threads; 0 lets the encoder choose.
    int threadCount = 0;
    // 0 writes the movie's index once, when it is finished: a writer that never finishes leaves
    // no playable movie. Above 0 the movie is written as fragments of about this many seconds,
    // each starting at a key frame and handed to the file system as soon as it is complete, so
    // that a killed writer leaves a movie readable up to its last fragment (remuxIntoPlainMovie
    // turns such a file into an ordinary one).
    double fragmentSeconds = 0.0;
};

// The AAC track is always stereo; what is appended is converted to it.
struct AudioSettings {
    int sampleRate = 44100;
    std::int64_t bitRate = 160'000;
    // The sound handed to appendAudio: this rate and this many planar channels (1 or 2).
    double inputSampleRate = 44100.0;
    std::uint32_t inputChannelCount = 2;
};

enum class PixelLayout {
    // Bytes blue, green, red, alpha: Cairo's premultiplied ARGB32 on a little-endian machine.
    bgra,
    // Bytes red, green, blue, alpha.
    rgba,
};

// Borrowed pixels of one frame. Alpha is not looked at: frames are opaque pictures. A frame of
// another size than the movie's is scaled to fill it.
struct FramePixels {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
    PixelLayout layout = PixelLayout::bgra;

    // A size of 1 to 16384 pixels a side, rows at least width × 4 bytes apart, and enough
    // bytes for every row.
    bool isWellFormed() const;
};

// Copies the tracks of a movie written by MovieWriter, fragmented or cut off by a killed
// writer, into an ordinary MPEG-4 movie at `target` with its index at the front, without
// encoding anything again. A cut-off movie keeps every sample that is whole in the file.
// Throws MediaError when the source cannot be read, holds no track, or no whole sample.
void remuxIntoPlainMovie(const std::filesystem::path& source, const std::filesystem::path& target);

class MovieWriter {
public:
    // Whether this machine's FFmpeg can encode H.264 (libx264).
    static bool canEncodeH264();

    // Creates (or replaces) the file and opens the encoders. Throws MediaError for settings the
    // encoder refuses (an odd or zero size, a rate below 1) or a file that cannot be made.
    MovieWriter(const std::filesystem::path& file, const VideoSettings& video,
                const std::optional<AudioSettings>& audio);
    // Without finish() the file is left incomplete.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const VideoSettings& videoSettings() const;

    // Encodes the frame shown from frameIndex / framesPerSecond until the next appended frame.
    // Indices must grow; a skipped index leaves the previous frame on screen. Throws
    // MediaError for an index that does not grow, malformed pixels, or an encoder failure.
    void appendVideoFrame(const FramePixels& frame, std::int64_t frameIndex);

    // Appends sound right after what was appended before (the track starts at time 0): one
    // span per input channel, all of the same length. Throws MediaError without an audio
    // track, for a wrong channel count or on an encoder failure.
    void appendAudio(std::span<const std::span<const float>> channels);
    // Seconds of sound appended so far.
    double appendedAudioSeconds() const;

    // Shows the last frame until `endFrameIndex` / framesPerSecond (when that is later than
    // its start), drains the encoders and completes the file. Throws MediaError when the file
    // cannot be completed. Appending afterwards is an error.
    void finish(std::optional<std::int64_t> endFrameIndex = std::nullopt);

private:
    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
};

} // namespace platform::media
