#pragma once

// Records the application's own window into an MPEG-4 movie: finished frames and sound are
// handed in from any thread and encoded to H.264 + AAC on a worker thread of the recorder's
// own. Handing a frame in never waits for the encoder: when the encoder falls behind, frames
// are dropped instead.

#include "platform/media/MovieWriter.h"

#include "platform/core/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace platform::media {

struct RecordingSettings {
    // The movie's size and rate; frames of another size are scaled to it.
    VideoSettings video{.width = 1280,
                        .height = 800,
                        .framesPerSecond = 30,
                        .averageBitRate = 8'000'000,
                        .maximumKeyFrameInterval = 0,
                        .profile = VideoProfile::main,
                        .pace = EncoderPace::realTime,
                        .threadCount = 2,
                        // A process killed while recording keeps all but its last second or so.
                        .fragmentSeconds = 1.0};
    // Stereo sound of the game, planar, at audioSampleRate.
    bool recordsGameAudio = true;
    // Mono sound of the microphone at audioSampleRate, mixed over the game's.
    bool recordsMicrophone = false;
    double audioSampleRate = 44100.0;
    // Frames copied but not yet encoded, at most; a frame beyond them is dropped.
    std::size_t frameQueueCapacity = 3;
};

enum class FrameOutcome {
    // Copied and queued for the encoder.
    queued,
    // The movie already has a frame for this moment (the window draws faster than the movie).
    notNeeded,
    // The encoder is behind: every frame buffer is waiting for it.
    dropped,
    // The recording has ended, failed, or the pixels do not match their size.
    refused,
};

struct RecordingSummary {
    // Window frames in the movie; the last one may be shown a second time to reach the end.
    std::int64_t framesEncoded = 0;
    std::int64_t framesDropped = 0;
    // From the start of the recording to the call of finish().
    double durationSeconds = 0.0;
};

class ScreenRecorder {
public:
    // Creates the movie file and starts the worker; the recording's time starts once the file
    // is open. Throws MediaError when the movie cannot be made.
    ScreenRecorder(const std::filesystem::path& file, const RecordingSettings& settings,
                   const Clock& clock = SteadyClock::shared());
    // Finishes the movie when finish() was not called, ignoring a failure.
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Any thread. The frame is shown from the moment it is handed in.
    FrameOutcome appendFrame(const FramePixels& frame);
    // Any thread (the audio thread); only copies the samples. Ignored when not recorded.
    void appendGameAudio(std::span<const float> left, std::span<const float> right);
    void appendMicrophoneAudio(std::span<const float> samples);

    // Ends the recording at this moment without waiting for the encoder: later frames and
    // sound are refused. Any thread; only the first call (or finish()) sets the end.
    void end();
    // Ends the recording now unless end() came first, encodes what is queued, lets the last
    // frame last until the end and completes the file. Blocks until the file is complete;
    // throws MediaError when encoding or writing failed at any point. Only the first call does
    // anything.
    RecordingSummary finish();

private:
    struct QueuedFrame {
        std::vector<std::uint8_t> pixels;
        FramePixels layout;
        std::int64_t index = 0;
    };
    struct PendingSound {
        std::vector<float> left;
        std::vector<float> right;
        std::vector<float> microphone;
        // Frames of silence owed before the first sound, for sound that started late.
        std::int64_t leadingSilence = -1;
    };

    double secondsSinceStart() const;
    void runWorker();
    void encodeFrame(QueuedFrame& frame);
    // Moves the sound that has arrived into the movie; with `draining`, all of it.
    void encodeSound(bool draining);
    void padSoundUntil(double seconds);
    // Notes, on the first sound of the stream that sets the sound's pace, how late it came.
    void noteFirstSound(std::size_t frames);

    const RecordingSettings m_settings;
    const Clock& m_clock;
    // The time starts once the movie is open: opening it may first load the encoders' module.
    MovieWriter m_writer;
    const Instant m_start;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<QueuedFrame> m_freeFrames;
    std::vector<QueuedFrame> m_queuedFrames;
    std::int64_t m_lastAcceptedIndex = -1;
    PendingSound m_sound;
    bool m_stopping = false;
    double m_endSeconds = 0.0;
    std::exception_ptr m_failure;
    std::int64_t m_framesEncoded = 0;
    std::int64_t m_framesDropped = 0;

    // Worker only: microphone sound that arrived ahead of the game's.
    std::vector<float> m_microphoneAhead;
    std::int64_t m_lastEncodedIndex = -1;
    std::size_t m_allocatedFrames = 0;

    bool m_finished = false;
    RecordingSummary m_summary;
    std::thread m_worker;
};

} // namespace platform::media
