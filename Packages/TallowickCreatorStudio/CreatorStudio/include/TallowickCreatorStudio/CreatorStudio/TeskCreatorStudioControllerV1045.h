#pragma once

// The state behind the creator overlay: the facecam's camera switched on and off, the screen
// recording started and saved into the clips folder, a 4 Hz pulse that counts recording time
// on the steady clock (a late tick still shows the true time) and animates the microphone
// meter, the facecam card's look and geometry, and one status line
// for the user. It lives on the main actor: every callback from another thread only queues a
// job there, which finds the controller through a weak reference.

#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"

#include "platform/core/Clock.h"
#include "platform/core/MainActor.h"
#include "platform/core/Published.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <string>

class TeskCreatorStudioControllerV1045
    : public platform::ObservableObject,
      public std::enable_shared_from_this<TeskCreatorStudioControllerV1045> {
    struct ConstructionToken {};

public:
    struct Services {
        std::shared_ptr<CreatorCameraFeed> cameraFeed;
        std::shared_ptr<CreatorScreenRecorder> screenRecorder;
        std::shared_ptr<CreatorFileRevealer> fileRevealer;
        std::shared_ptr<MicrophoneConsent> microphoneConsent;
        // Where recordings are saved; the clip export's folder by default.
        std::function<std::filesystem::path()> clipsDirectory;
        // Seconds since 1970 with their fraction; the system clock by default.
        std::function<double()> wallClockSeconds;
        // What recording time is counted on; the process's steady clock by default.
        const platform::Clock* steadyClock = nullptr;
    };

    static constexpr double pulseIntervalSeconds = 0.25;

    // The controller on `actor`, whose thread is the controller's.
    static std::shared_ptr<TeskCreatorStudioControllerV1045> make(Services services,
                                                                  platform::MainActor& actor);

    TeskCreatorStudioControllerV1045(ConstructionToken, Services services,
                                     platform::MainActor& actor);
    // Stops the pulse and saves a recording still running under its name, as the stop button
    // would, so that quitting keeps what was recorded; the feed and the recorder go with their
    // last owner (the recorder finishes the movie before it goes).
    ~TeskCreatorStudioControllerV1045() override;

    platform::Published<bool> isToolbarExpanded{*this, false};
    platform::Published<bool> isCameraEnabled{*this, false};
    // Every assignment, also of the same value, passes the mode and the mirror flag to the feed.
    platform::Published<TeskFacecamBackgroundModeV1045> backgroundMode{
        *this, TeskFacecamBackgroundModeV1045::cutoutNoBackground};
    platform::Published<TeskFacecamShapeV1045> frameShape{*this, TeskFacecamShapeV1045::freeCutout};
    platform::Published<bool> isMirrored{*this, true};
    platform::Published<bool> isMicIncluded{*this, true};
    platform::Published<bool> isRecording{*this, false};
    // Quarter seconds recorded, on the steady clock: four a second.
    platform::Published<std::int64_t> recordingElapsedSeconds{*this, 0};
    // Animated, not measured: 0, or 0.18 to 0.73 once the pulse runs.
    platform::Published<double> micActivityLevel{*this, 0.25};
    platform::Published<std::string> statusMessage{*this, std::string("Creator Cam Ready")};
    platform::Published<std::shared_ptr<const platform::image::RGBA8Image>> latestCameraFrame{
        *this, nullptr};
    platform::Published<bool> isUsingLiveHardwareCamera{*this, false};
    // The card centre's displacement from the overlay's centre, in points (x is the width).
    platform::Published<glm::dvec2> offset{*this, glm::dvec2(-16.0, -96.0)};
    platform::Published<double> scale{*this, 1.0};

    void toggleCamera();
    void toggleRecording(const std::string& gameTitle);
    // The title names the movie should the controller go while recording.
    void startRecording(const std::string& gameTitle);
    void stopRecording(const std::string& gameTitle);

    // "mm:ss" of the pulse count; minutes are not limited to two digits.
    std::string formattedRecordingTime() const;
    bool isPulseRunning() const { return m_pulse.has_value(); }

    // 0.55 to 2.2; NaN gives 0.55.
    static double clampScale(double scale);
    // Each component within ±max(container × 0.44 or 0.42, 40); NaN gives −limit.
    static glm::dvec2 clampOffset(glm::dvec2 offset, glm::dvec2 container);

private:
    void connectServices();
    void startMicPulseTimer();
    void armPulse();
    void stopPulse();
    void pulseTick();
    void reportCamera(bool ok, const std::string& message);
    enum class RecordedSound { gameOnly, gameAndMicrophone };
    void beginRecording(RecordedSound sound);
    void recordingStarted(const std::optional<std::string>& error, RecordedSound sound);
    void recordingSaved(const std::optional<std::string>& error, const std::filesystem::path& file);
    // Handed to callbacks of other threads: queues a job on the actor that runs only while the
    // controller still exists. The actor outlives its controllers.
    struct Relay {
        std::weak_ptr<TeskCreatorStudioControllerV1045> controller;
        platform::MainActor* actor = nullptr;
        void operator()(std::function<void(TeskCreatorStudioControllerV1045&)> job) const;
    };
    Relay relay();

    Services m_services;
    platform::MainActor& m_actor;
    std::optional<platform::Cancellation> m_pulse;
    // The pulse fires at whole intervals after this, however late a firing ran.
    platform::Instant m_pulseOrigin{};
    platform::Instant m_recordingStartedAt{};
    std::string m_recordingTitle;
    platform::Subscription m_backgroundModeHook;
    platform::Subscription m_mirrorHook;
};
