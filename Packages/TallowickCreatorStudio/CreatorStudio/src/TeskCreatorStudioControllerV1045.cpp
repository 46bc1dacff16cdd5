/*
 * Runs the creator studio's camera, screen recording, pulse timer and facecam limits on one main
 * actor. Every service callback comes back through a Relay, which posts the work to the actor
 * holding only a weak pointer, so replies that reach a destroyed controller are dropped. Recording
 * starts after an availability check, an optional microphone consent and the recorder's reply, and
 * only that reply sets isRecording. The pulse runs while the camera is on or a recording lasts.
 */
#include "TallowickCreatorStudio/CreatorStudio/TeskCreatorStudioControllerV1045.h"

#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"
#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace {

// Shown instead of starting when the recorder reports itself unavailable.
constexpr const char* recorderUnavailableText =
    "Screen Recorder ready (enable Screen Recording in System Settings)";

double systemClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Fills each service left unset: the clipper's clips folder, the system clock and the shared
// steady clock.
TeskCreatorStudioControllerV1045::Services
withDefaults(TeskCreatorStudioControllerV1045::Services services)
{
    if (!services.clipsDirectory) {
        services.clipsDirectory = [] {
            return TeskViralAutoClipper9x16V1030::defaultClipsDirectory();
        };
    }
    if (!services.wallClockSeconds) {
        services.wallClockSeconds = systemClockSeconds;
    }
    if (services.steadyClock == nullptr) {
        services.steadyClock = &platform::SteadyClock::shared();
    }
    return services;
}

// Keeps a component within plus or minus limit; NaN goes to -limit.
double clampComponent(double value, double limit)
{
    if (std::isnan(value)) {
        return -limit;
    }
    return std::min(std::max(value, -limit), limit);
}

} // namespace

// Construction goes through here because connectServices captures weak_from_this, which is empty
// until a shared_ptr owns the controller.
std::shared_ptr<TeskCreatorStudioControllerV1045>
TeskCreatorStudioControllerV1045::make(Services services, platform::MainActor& actor)
{
    auto controller = std::make_shared<TeskCreatorStudioControllerV1045>(
        ConstructionToken{}, withDefaults(std::move(services)), actor);
    controller->connectServices();
    return controller;
}

TeskCreatorStudioControllerV1045::TeskCreatorStudioControllerV1045(ConstructionToken,
                                                                   Services services,
                                                                   platform::MainActor& actor)
    : m_services(std::move(services))
    , m_actor(actor)
{
}

// The pulse is stopped first so no further tick is queued. An active recording is still handed its
// file name under the title it started with.
TeskCreatorStudioControllerV1045::~TeskCreatorStudioControllerV1045()
{
    stopPulse();
    if (isRecording) {
        stopRecording(m_recordingTitle);
    }
}

// The hook objects are kept in members. The camera's callbacks go through the relay, so frames and
// losses reach the controller on the actor whatever thread the feed calls from.
void TeskCreatorStudioControllerV1045::connectServices()
{
    // The hooks see the value being assigned; the initial values never pass through them.
    m_backgroundModeHook = backgroundMode.subscribe([this](TeskFacecamBackgroundModeV1045 mode) {
        m_services.cameraFeed->updateSettings(mode, isMirrored.get());
    });
    m_mirrorHook = isMirrored.subscribe([this](bool mirrored) {
        m_services.cameraFeed->updateSettings(backgroundMode.get(), mirrored);
    });
    m_services.cameraFeed->setFrameHandler(
        [relay = relay()](std::shared_ptr<const platform::image::RGBA8Image> frame) {
            relay([frame = std::move(frame)](TeskCreatorStudioControllerV1045& controller) {
                controller.latestCameraFrame = frame;
            });
        });
    m_services.cameraFeed->setLossReport([relay = relay()](bool ok, const std::string& message) {
        relay([ok, message](TeskCreatorStudioControllerV1045& controller) {
            // A camera switched off meanwhile has nothing left to report.
            if (controller.isCameraEnabled) {
                controller.reportCamera(ok, message);
            }
        });
    });
}

// The weak pointer is locked when the job runs on the actor, not when it is posted.
void TeskCreatorStudioControllerV1045::Relay::operator()(
    std::function<void(TeskCreatorStudioControllerV1045&)> job) const
{
    actor->post([controller = controller, job = std::move(job)] {
        if (auto self = controller.lock()) {
            job(*self);
        }
    });
}

TeskCreatorStudioControllerV1045::Relay TeskCreatorStudioControllerV1045::relay()
{
    return Relay{weak_from_this(), &m_actor};
}

// Settings are pushed before start because the hooks fire only on later changes. Turning the
// camera off leaves the pulse running while a recording needs it.
void TeskCreatorStudioControllerV1045::toggleCamera()
{
    isCameraEnabled = !isCameraEnabled.get();
    if (isCameraEnabled) {
        m_services.cameraFeed->updateSettings(backgroundMode.get(), isMirrored.get());
        m_services.cameraFeed->start([relay = relay()](bool ok, const std::string& message) {
            relay([ok, message](TeskCreatorStudioControllerV1045& controller) {
                controller.reportCamera(ok, message);
            });
        });
        startMicPulseTimer();
        return;
    }
    m_services.cameraFeed->stop();
    isUsingLiveHardwareCamera = false;
    if (!isRecording) {
        stopPulse();
    }
}

void TeskCreatorStudioControllerV1045::reportCamera(bool ok, const std::string& message)
{
    isUsingLiveHardwareCamera = ok;
    statusMessage = message;
}

// Only the start path keeps the title; stop names the file with the title passed to it now.
void TeskCreatorStudioControllerV1045::toggleRecording(const std::string& gameTitle)
{
    if (isRecording) {
        stopRecording(gameTitle);
    } else {
        startRecording(gameTitle);
    }
}

void TeskCreatorStudioControllerV1045::startRecording(const std::string& gameTitle)
{
    // Stored before any check so the destructor can stop under this title.
    m_recordingTitle = gameTitle;
    if (!m_services.screenRecorder->isAvailable()) {
        statusMessage = recorderUnavailableText;
        return;
    }
    if (!isMicIncluded) {
        beginRecording(RecordedSound::gameOnly);
        return;
    }
    // The microphone is recorded only with the user's consent; without it the game is still.
    m_services.microphoneConsent->requestAccess([relay = relay()](bool granted) {
        relay([granted](TeskCreatorStudioControllerV1045& controller) {
            controller.beginRecording(granted ? RecordedSound::gameAndMicrophone
                                              : RecordedSound::gameOnly);
        });
    });
}

void TeskCreatorStudioControllerV1045::beginRecording(RecordedSound sound)
{
    m_services.screenRecorder->setMicrophoneEnabled(sound == RecordedSound::gameAndMicrophone);
    m_services.screenRecorder->startRecording(
        [relay = relay(), sound](const std::optional<std::string>& error) {
            relay([error, sound](TeskCreatorStudioControllerV1045& controller) {
                controller.recordingStarted(error, sound);
            });
        });
}

// On error, isRecording stays false and the pulse is not started. On success, the start is stamped
// on the steady clock and the count is reset.
void TeskCreatorStudioControllerV1045::recordingStarted(const std::optional<std::string>& error,
                                                        RecordedSound sound)
{
    if (error) {
        statusMessage = "Rec error: " + *error;
        return;
    }
    isRecording = true;
    m_recordingStartedAt = m_services.steadyClock->now();
    recordingElapsedSeconds = 0;
    statusMessage =
        sound == RecordedSound::gameAndMicrophone ? "REC (Game + Mic + Cam)" : "REC (Game Audio)";
    startMicPulseTimer();
}

void TeskCreatorStudioControllerV1045::stopRecording(const std::string& gameTitle)
{
    const std::filesystem::path folder = m_services.clipsDirectory();
    const auto seconds = static_cast<std::int64_t>(std::trunc(m_services.wallClockSeconds()));
    // With title "Cave Run" at 12345.9 s the file is "Cave_Run_CreatorRec_12345.mp4": the seconds
    // are truncated, and safeTitle turns spaces into underscores.
    const std::filesystem::path file =
        folder / ClipFileNames::clipName(gameTitle, "_CreatorRec_", seconds);
    // While the controller goes the relay finds nothing; the recorder still saves the movie.
    m_services.screenRecorder->stopRecording(
        file, [relay = relay()](const std::optional<std::string>& error,
                                const std::filesystem::path& savedFile) {
            relay([error, savedFile](TeskCreatorStudioControllerV1045& controller) {
                controller.recordingSaved(error, savedFile);
            });
        });
}

void TeskCreatorStudioControllerV1045::recordingSaved(const std::optional<std::string>& error,
                                                      const std::filesystem::path& file)
{
    // Cleared whether or not saving failed; the pulse stops unless the camera still needs it.
    isRecording = false;
    if (!isCameraEnabled) {
        stopPulse();
    }
    if (error) {
        statusMessage = "Save note: " + *error;
        return;
    }
    statusMessage = "Saved " + file.filename().string();
    if (m_services.fileRevealer) {
        m_services.fileRevealer->reveal(file);
    }
}

// Repeated calls keep the running timer and its origin, so the camera and a recording share one
// pulse.
void TeskCreatorStudioControllerV1045::startMicPulseTimer()
{
    if (m_pulse) {
        return;
    }
    m_pulseOrigin = m_services.steadyClock->now();
    armPulse();
}

void TeskCreatorStudioControllerV1045::armPulse()
{
    // The next whole interval after now: a firing that ran late neither shifts the ones after
    // it nor makes them up in a burst.
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(pulseIntervalSeconds));
    const auto sinceOrigin = m_services.steadyClock->now() - m_pulseOrigin;
    // With an interval of 1 s and 2.7 s since the origin, the next firing is at 3 s, 0.3 s from
    // now. At 5.2 s it would be 6 s, skipping the missed firings.
    const auto nextFiring = (sinceOrigin / interval + 1) * interval;
    m_pulse = m_actor.postAfter(nextFiring - sinceOrigin, [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        // A cleared m_pulse means stopPulse ran, so a firing already under way neither re-arms nor
        // ticks.
        if (!self || !self->m_pulse) {
            return;
        }
        // Re-armed before the tick is queued, so the schedule does not wait on the tick.
        self->armPulse();
        // Like a run-loop timer's block, each firing queues its tick behind the work waiting.
        self->relay()([](TeskCreatorStudioControllerV1045& controller) { controller.pulseTick(); });
    });
}

void TeskCreatorStudioControllerV1045::stopPulse()
{
    if (m_pulse) {
        m_pulse->cancel();
        m_pulse.reset();
    }
}

void TeskCreatorStudioControllerV1045::pulseTick()
{
    if (isRecording) {
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(pulseIntervalSeconds));
        // Counts whole pulse intervals since the start, taken from the steady clock, so late ticks
        // do not add up; formattedRecordingTime turns the count into minutes and seconds.
        recordingElapsedSeconds = static_cast<std::int64_t>(
            (m_services.steadyClock->now() - m_recordingStartedAt) / interval);
    }
    const double t = m_services.wallClockSeconds();
    // A wave driven by time, not a measurement: |sin·cos| lies in 0 to 1, so the level stays
    // between 0.18 and 0.73, and it is 0 without the microphone.
    micActivityLevel =
        isMicIncluded ? std::abs(std::sin(4.7 * t) * std::cos(2.3 * t)) * 0.55 + 0.18 : 0.0;
}

// Reads the count as four per second: 250 gives 250/240 = 1 minute and 250/4 − 60 = 2 seconds, so
// "01:02".
std::string TeskCreatorStudioControllerV1045::formattedRecordingTime() const
{
    const std::int64_t count = recordingElapsedSeconds;
    const std::int64_t minutes = count / 240;
    const std::int64_t seconds = count / 4 - 60 * (count / 240);
    return fmt::format("{:02}:{:02}", minutes, seconds);
}

// Keeps the scale within 0.55 to 2.2; NaN goes to the minimum.
double TeskCreatorStudioControllerV1045::clampScale(double scale)
{
    if (std::isnan(scale)) {
        return 0.55;
    }
    return std::min(2.2, std::max(scale, 0.55));
}

glm::dvec2 TeskCreatorStudioControllerV1045::clampOffset(glm::dvec2 offset, glm::dvec2 container)
{
    // Each limit is a share of the container but at least 40, so a 1000 by 50 container allows
    // ±440 horizontally and ±40 vertically.
    const double limitX = std::max(container.x * 0.44, 40.0);
    const double limitY = std::max(container.y * 0.42, 40.0);
    return glm::dvec2(clampComponent(offset.x, limitX), clampComponent(offset.y, limitY));
}
