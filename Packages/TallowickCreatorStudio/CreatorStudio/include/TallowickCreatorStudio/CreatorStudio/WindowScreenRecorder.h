#pragma once

// The screen recorder of the application's own window (nothing else on the screen is ever
// recorded): the finished frames the renderer's tap hands in after the composite, fed only
// while a recording runs, the game's sound from taps on the main mixers of its audio engines,
// summed, and, when enabled, the microphone from a tap on the first engine's input node,
// encoded to H.264 + AAC on the media layer's worker thread. The movie grows in a temporary of
// the working folder and takes its name only once finished, after the recording stops; the
// temporaries of recordings that were killed are removed at the next start.

#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"
#include "TallowickCreatorStudio/CreatorStudio/GameAudioMix.h"

#include "platform/audio/AudioEngine.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/core/WorkerQueue.h"
#include "platform/media/ScreenRecorder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class WindowScreenRecorder final : public CreatorScreenRecorder {
public:
    // Where the window's finished frames come from: the renderer's tap in the application.
    class FrameSource {
    public:
        using Sink = std::function<void(const platform::media::FramePixels& frame)>;
        struct Size {
            std::uint32_t width = 0;
            std::uint32_t height = 0;
        };

        virtual ~FrameSource();
        // The size of the window's frames now; (0, 0) while it is not known.
        virtual Size frameSize() const = 0;
        // Every finished frame goes to the sink from now on, on any thread; an empty sink ends
        // that. Returns once a frame being handed to the previous sink has been.
        virtual void setSink(Sink sink) = 0;
    };

    struct Options {
        // The movie's size when the window's is not known, its rate and its encoder; the size
        // follows the window (made even, at most 1920 wide) when the frame source knows it or
        // frames came before the start.
        platform::media::RecordingSettings settings;
        // Where the movie grows: the clips folder when empty, so that the final move stays on
        // one disk.
        std::function<std::filesystem::path()> workingFolder;
        // Feeds the recording from its start to its stop; without one, only what
        // appendWindowFrame is given is recorded.
        std::shared_ptr<FrameSource> frameSource;
    };

    // The audio engines whose mixes make the game's sound. Asked at every start, on the
    // caller's thread, so that an engine made after this recorder is heard from the next
    // recording on; an engine listed but not yet running is heard from when it starts.
    using GameAudio = std::function<std::vector<std::shared_ptr<platform::audio::AudioEngine>>()>;

    static constexpr std::uint32_t widestMovie = 1920;

    // Without engines the movie has no sound.
    WindowScreenRecorder(GameAudio gameAudio, Options options);
    // Waits for a movie being saved; a running recording is finished in place.
    ~WindowScreenRecorder() override;

    // Any thread. Never waits for the encoder: late frames are dropped. Cheap while idle.
    platform::media::FrameOutcome appendWindowFrame(const platform::media::FramePixels& frame);

    bool isAvailable() const override;
    void setMicrophoneEnabled(bool enabled) override;
    // Refuses a second start while recording. The handler runs before this returns.
    void startRecording(Completion handler) override;
    // Finishes the movie on a thread of its own and calls the completion there.
    void stopRecording(const std::filesystem::path& outputFile, SaveCompletion completion) override;

private:
    using AudioEngines = std::vector<std::shared_ptr<platform::audio::AudioEngine>>;

    // What one recording listens to, kept to be taken off again at its stop.
    struct Taps {
        std::shared_ptr<GameAudioMix> mix;
        AudioEngines mixers;
        std::shared_ptr<platform::audio::AudioEngine> microphone;
    };

    AudioEngines gameAudioEngines() const;
    platform::media::RecordingSettings settingsForNextRecording(bool recordsGameAudio) const;
    Taps installTaps(const std::shared_ptr<platform::media::ScreenRecorder>& recorder,
                     const AudioEngines& engines);
    // Also ends the frame source's feed.
    void removeTaps(const Taps& taps);

    const GameAudio m_gameAudio;
    const Options m_options;
    std::atomic<bool> m_microphoneEnabled = false;
    // The size of the last frame handed in, width in the high half.
    std::atomic<std::uint64_t> m_lastFrameSize = 0;

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::media::ScreenRecorder> m_recorder;
    std::shared_ptr<platform::AtomicFileInProgress> m_movieFile;
    Taps m_taps;
    // Movies being finished and published, one after another; every one asked for is saved
    // before the recorder goes.
    platform::WorkerQueue m_savers{"movie save", platform::PendingJobsOnStop::run};
};
