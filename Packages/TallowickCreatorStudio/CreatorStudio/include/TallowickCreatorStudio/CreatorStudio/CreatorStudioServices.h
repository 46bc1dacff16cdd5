#pragma once

// What the creator studio controller works with, as interfaces the application fills in with
// the real camera feed, screen recorder, file manager and consent prompt, and tests with fakes.
// Every callback may arrive on any thread.

#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"
#include "TallowickCreatorStudio/Facecam/TeskFacecamShapeV1045.h"

#include "platform/image/RGBA8Image.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The facecam's camera feed.
class CreatorCameraFeed {
public:
    // (ok, message): the session runs ("Live Camera Active") or why not.
    using StartReport = std::function<void(bool ok, const std::string& message)>;
    using FrameHandler = std::function<void(std::shared_ptr<const platform::image::RGBA8Image>)>;

    virtual ~CreatorCameraFeed();

    virtual void updateSettings(TeskFacecamBackgroundModeV1045 backgroundMode, bool mirrored) = 0;
    // Asks for the camera when that was never answered, then starts the capture session.
    virtual void start(StartReport completion) = 0;
    virtual void stop() = 0;
    // Receives each composited facecam frame.
    virtual void setFrameHandler(FrameHandler handler) = 0;
    // Reports (false, the status text), on any thread, when a running camera stops delivering.
    virtual void setLossReport(StartReport report) = 0;
};

// The screen recorder: records the application's own window with its sound.
class CreatorScreenRecorder {
public:
    // None on success, else the description of what failed.
    using Completion = std::function<void(const std::optional<std::string>& error)>;
    // As Completion, with the file the movie was saved as (empty on failure).
    using SaveCompletion = std::function<void(const std::optional<std::string>& error,
                                              const std::filesystem::path& savedFile)>;

    virtual ~CreatorScreenRecorder();

    virtual bool isAvailable() const = 0;
    // Takes effect at the next start.
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void startRecording(Completion handler) = 0;
    // Ends the recording and saves the movie as `outputFile`, or as "<stem>-2.mp4" and so on
    // when a file holds that name; a file is never replaced.
    virtual void stopRecording(const std::filesystem::path& outputFile,
                               SaveCompletion completion) = 0;
};

// Shows a file to the user in the desktop's file manager.
class CreatorFileRevealer {
public:
    virtual ~CreatorFileRevealer();
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// The user's consent to recording the microphone, asked before the first capture.
class MicrophoneConsent {
public:
    virtual ~MicrophoneConsent();
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
};

// Asks through `prompt` once and remembers the answer for the life of the process (in memory
// only: nothing about the user is stored). Main thread, like the prompt and its answer.
class RememberedMicrophoneConsent final : public MicrophoneConsent {
public:
    using Prompt = std::function<void(std::function<void(bool granted)> answer)>;

    explicit RememberedMicrophoneConsent(Prompt prompt);
    void requestAccess(std::function<void(bool granted)> answer) override;

private:
    Prompt m_prompt;
    std::shared_ptr<std::optional<bool>> m_answer = std::make_shared<std::optional<bool>>();
};
