#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"

#include "platform/core/WorkerQueue.h"

#include <utility>

namespace {

using platform::image::RGBA8Image;
using platform::vision::GrayscaleImage;

constexpr const char* queueLabel = "com.tallowick.creator.facecam";

constexpr const char* liveCameraText = "Live Camera Active";
constexpr const char* noCameraText = "No front camera detected \u2014 using Studio Preview";
constexpr const char* permissionDeniedText = "Camera permission denied \u2014 using Studio Preview";
constexpr const char* restrictedText = "Camera restricted \u2014 using Studio Preview";
constexpr const char* cameraStoppedText = "Camera stopped \u2014 using Studio Preview";

} // namespace

std::shared_ptr<TeskCreatorCameraFeedV1045> TeskCreatorCameraFeedV1045::create()
{
    return create({
        InAppCameraAuthorization::shared(),
        std::make_shared<platform::vision::V4L2CaptureDevice>(),
        std::make_shared<platform::vision::FaceSeededPersonSegmenter>(),
    });
}

std::shared_ptr<TeskCreatorCameraFeedV1045> TeskCreatorCameraFeedV1045::create(Services services)
{
    return std::shared_ptr<TeskCreatorCameraFeedV1045>(
        new TeskCreatorCameraFeedV1045(std::move(services)));
}

TeskCreatorCameraFeedV1045::TeskCreatorCameraFeedV1045(Services services)
    : m_services(std::move(services))
    , m_queue(
          std::make_unique<platform::WorkerQueue>(queueLabel, platform::PendingJobsOnStop::dropped))
{
}

TeskCreatorCameraFeedV1045::~TeskCreatorCameraFeedV1045()
{
    // First the queue, so that no set-up or stop runs beside the capture being stopped here;
    // frames the camera still hands over go to a queue that takes no more jobs. The camera's
    // thread never waits for the queue, so this may run on the queue itself, when the frame
    // callback lets go of the last owner.
    m_queue->stop();
    if (m_isRunning) {
        m_services.camera->stopStreaming();
    }
}

void TeskCreatorCameraFeedV1045::setOnFrameReady(FrameCallback callback)
{
    m_onFrameReady = std::move(callback);
}

void TeskCreatorCameraFeedV1045::setOnCameraLost(StartCompletion report)
{
    m_onCameraLost = std::move(report);
}

void TeskCreatorCameraFeedV1045::updateSettings(TeskFacecamBackgroundModeV1045 bgMode,
                                                FacecamMirroring mirroring)
{
    const std::lock_guard lock(m_settingsMutex);
    m_settings = {bgMode, mirroring};
}

void TeskCreatorCameraFeedV1045::start(StartCompletion completion)
{
    switch (m_services.authorization->status()) {
    case CameraAuthorizationStatus::notDetermined: {
        const std::uint64_t stopsBeforeAsking = m_stopCount.load();
        m_services.authorization->requestAccess(
            [weakSelf = weak_from_this(), stopsBeforeAsking,
             completion = std::move(completion)](bool granted) mutable {
                if (!granted) {
                    completion(false, permissionDeniedText);
                    return;
                }
                const auto self = weakSelf.lock();
                if (self && self->m_stopCount.load() == stopsBeforeAsking) {
                    self->startSessionOnQueue(std::move(completion));
                }
            });
        return;
    }
    case CameraAuthorizationStatus::authorized:
        startSessionOnQueue(std::move(completion));
        return;
    case CameraAuthorizationStatus::restricted:
    case CameraAuthorizationStatus::denied:
        break;
    }
    completion(false, restrictedText);
}

void TeskCreatorCameraFeedV1045::stop()
{
    ++m_stopCount;
    m_queue->post([this] { stopSession(); });
}

void TeskCreatorCameraFeedV1045::startSessionOnQueue(StartCompletion completion)
{
    // The queue belongs to the feed and drops its jobs when the feed goes, so a job never
    // outlives the feed it points to.
    m_queue->post([this, completion = std::move(completion)] { setUpAndStartSession(completion); });
}

void TeskCreatorCameraFeedV1045::setUpAndStartSession(const StartCompletion& completion)
{
    if (!m_isConfigured) {
        switch (m_services.camera->open()) {
        case platform::vision::CaptureOpenResult::opened:
            m_isConfigured = true;
            break;
        case platform::vision::CaptureOpenResult::permissionDenied:
            completion(false, restrictedText);
            return;
        case platform::vision::CaptureOpenResult::noDevice:
        case platform::vision::CaptureOpenResult::failed:
            completion(false, noCameraText);
            return;
        }
    }
    if (!m_isRunning) {
        m_services.camera->startStreaming(
            [this](RGBA8Image frame) { captureOutput(std::move(frame)); },
            [this] { m_queue->post([this] { cameraLost(); }); });
        m_isRunning = true;
    }
    completion(true, liveCameraText);
}

void TeskCreatorCameraFeedV1045::stopSession()
{
    if (!m_isRunning) {
        return;
    }
    m_services.camera->stopStreaming();
    m_isRunning = false;
    const std::lock_guard lock(m_frameMutex);
    m_pendingFrame.reset();
}

void TeskCreatorCameraFeedV1045::cameraLost()
{
    if (!m_isRunning) {
        return;
    }
    // The device closed itself; the next start sets it up again instead of reporting a
    // camera that delivers nothing as active.
    m_isRunning = false;
    m_isConfigured = false;
    {
        const std::lock_guard lock(m_frameMutex);
        m_pendingFrame.reset();
    }
    if (m_onCameraLost) {
        m_onCameraLost(false, cameraStoppedText);
    }
}

void TeskCreatorCameraFeedV1045::captureOutput(RGBA8Image frame)
{
    bool composeScheduled = false;
    {
        const std::lock_guard lock(m_frameMutex);
        composeScheduled = m_pendingFrame.has_value();
        m_pendingFrame = std::move(frame);
    }
    if (!composeScheduled) {
        m_queue->post([this] { composePendingFrame(); });
    }
}

void TeskCreatorCameraFeedV1045::composePendingFrame()
{
    std::optional<RGBA8Image> camera;
    {
        const std::lock_guard lock(m_frameMutex);
        camera.swap(m_pendingFrame);
    }
    if (!camera || !camera->isValid()) {
        return;
    }
    Settings settings;
    {
        const std::lock_guard lock(m_settingsMutex);
        settings = m_settings;
    }
    RGBA8Image frame = composedFrame(*camera, settings);
    if (m_onFrameReady) {
        m_onFrameReady(std::move(frame));
    }
}

RGBA8Image TeskCreatorCameraFeedV1045::composedFrame(const RGBA8Image& camera,
                                                     const Settings& settings)
{
    const bool mirrored = settings.mirroring == FacecamMirroring::mirrored;
    RGBA8Image base = mirrored ? platform::vision::mirroredLeftToRight(camera) : camera;
    if (settings.bgMode == TeskFacecamBackgroundModeV1045::fullCamera) {
        return base;
    }
    GrayscaleImage mask = personMask(camera);
    if (mirrored) {
        mask = platform::vision::mirroredLeftToRight(mask);
    }
    const GrayscaleImage stretchedMask = platform::vision::stretched(mask, base.width, base.height);
    const RGBA8Image background = settings.bgMode == TeskFacecamBackgroundModeV1045::studioBlur
                                      ? platform::vision::gaussianBlurred(base, facecamBlurSigma)
                                      : platform::vision::transparentImage(base.width, base.height);
    return platform::vision::blendedWithMask(base, background, stretchedMask);
}

GrayscaleImage TeskCreatorCameraFeedV1045::personMask(const RGBA8Image& camera)
{
    // Segmented unmirrored, as the camera saw it. A frame without a person keeps the room
    // hidden behind the last good mask, or entirely hidden before there was one, rather than
    // showing the room the user chose to hide.
    if (auto mask = m_services.segmenter->segment(camera); mask && mask->isValid()) {
        m_lastGoodMask = std::move(mask);
    }
    return m_lastGoodMask ? *m_lastGoodMask : GrayscaleImage{};
}
