#pragma once

// The screen recorder of the application's own window (nothing else on the screen is ever
// recorded): the finished frames the renderer hands in after the composite, the game mix from a
// tap on the audio engine's main mixer and, when enabled, the microphone from a tap on its
// input node, encoded to H.264 + AAC on the media layer's worker thread. The movie grows under
// a hidden name in the working folder and is moved to its name when the recording stops.

#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"

#include "platform/audio/AudioEngine.h"
#include "platform/media/ScreenRecorder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WindowScreenRecorder final : public CreatorScreenRecorder {
public:
    struct Options {
        // The movie's size when no frame was seen yet, its rate and its encoder; the size
        // follows the window (made even, at most 1920 wide) when frames came before the start.
        platform::media::RecordingSettings settings;
        // Where the movie grows: the clips folder when empty, so that the final move stays on
        // one disk.
        std::function<std::filesystem::path()> workingFolder;
    };

    static constexpr std::uint32_t widestMovie = 1920;

    // Without an engine the movie has no sound.
    WindowScreenRecorder(std::shared_ptr<platform::audio::AudioEngine> audioEngine,
                         Options options);
    // Waits for a movie being saved; a running recording is finished in place.
    ~WindowScreenRecorder() override;

    // Any thread. Never waits for the encoder: late frames are dropped. Cheap while idle.
    platform::media::FrameOutcome appendWindowFrame(const platform::media::FramePixels& frame);

    bool isAvailable() const override;
    void setMicrophoneEnabled(bool enabled) override;
    // Refuses a second start while recording. The handler runs before this returns.
    void startRecording(Completion handler) override;
    // Finishes the movie on a thread of its own and calls the completion there.
    void stopRecording(const std::filesystem::path& outputFile, Completion completion) override;

private:
    platform::media::RecordingSettings settingsForNextRecording() const;
    void installTaps(const std::shared_ptr<platform::media::ScreenRecorder>& recorder);
    void removeTaps();

    const std::shared_ptr<platform::audio::AudioEngine> m_audioEngine;
    const Options m_options;
    std::atomic<bool> m_microphoneEnabled = false;
    // The size of the last frame handed in, width in the high half.
    std::atomic<std::uint64_t> m_lastFrameSize = 0;

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::media::ScreenRecorder> m_recorder;
    std::filesystem::path m_partialFile;
    bool m_microphoneTapped = false;
    std::vector<std::jthread> m_savers;
};
