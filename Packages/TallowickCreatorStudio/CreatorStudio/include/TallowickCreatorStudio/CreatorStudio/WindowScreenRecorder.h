#pragma once

// The screen recorder of the application's own window (nothing else on the screen is ever
// recorded): the finished frames the renderer's tap hands in after the composite, fed only
// while a recording runs, the game's sound from taps on the main mixers of its audio engines,
// summed, and, when enabled, the microphone from a tap on the first engine's input node,
// encoded to H.264 + AAC on the media layer's worker thread. The movie grows as one-second
// fragments in a temporary of the working folder, and at the stop is remuxed into an ordinary
// movie that takes its name only once complete. A recording killed on the way leaves its
// fragments behind, all but the last second or so of it; the next start's clean-up turns them
// into a movie of the clips folder's own name and removes what killed exports left.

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

    // The start's clean-up of the working folder, on the thread movies are saved on and before
    // any of them: saveKilledRecordings, then the completion with what it saved.
    void cleanUpWorkingFolder(
        std::function<void(std::vector<std::filesystem::path> saved)> completion = {});
    // Saves each recording killed while it grew in the folder as an ordinary movie under the
    // name it grew for (numbered when taken) and removes the temporaries that killed recordings
    // and exports left; never touches one a live writer of any process holds. A take the disk
    // refuses stays for the next time; one killed before its first fragment holds nothing to
    // play and goes. Blocks on the file system. Returns the movies saved.
    static std::vector<std::filesystem::path>
    saveKilledRecordings(const std::filesystem::path& folder);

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
    std::filesystem::path m_growingName;
    Taps m_taps;
    // Movies being finished and published, one after another; every one asked for is saved
    // before the recorder goes.
    platform::WorkerQueue m_savers{"movie save", platform::PendingJobsOnStop::run};
};
