#pragma once

// The facecam picture: the camera at 640 × 480, mirrored, with the room behind the person made
// transparent or blurred by person segmentation, handed to one callback per finished frame.
// Capture set-up, start, stop and every frame's work run on the feed's own serial queue, never
// on the caller's thread; frames that arrive while one is being composed replace each other,
// so a slow frame lowers the frame rate instead of building a backlog.

#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"
#include "TallowickCreatorStudio/Facecam/TeskFacecamBackgroundModeV1045.h"
#include "platform/image/RGBA8Image.h"
#include "platform/vision/Camera.h"
#include "platform/vision/ImageFilters.h"
#include "platform/vision/PersonSegmentation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class WorkerQueue;
}

enum class FacecamMirroring {
    unmirrored,
    mirrored,
};

inline constexpr double facecamBlurSigma = 14;

class TeskCreatorCameraFeedV1045 : public std::enable_shared_from_this<TeskCreatorCameraFeedV1045> {
public:
    // Straight-alpha RGBA of the camera's frame size; transparent around the person in cutout
    // mode, opaque otherwise.
    using FrameCallback = std::function<void(platform::image::RGBA8Image frame)>;
    using StartCompletion = std::function<void(bool ok, const std::string& message)>;

    struct Services {
        std::shared_ptr<CameraAuthorization> authorization;
        std::shared_ptr<platform::vision::CaptureDevice> camera;
        std::shared_ptr<platform::vision::PersonSegmenter> segmenter;
    };

    // The application's feed: the in-app authorization, the V4L2 camera and the face-seeded
    // segmenter.
    static std::shared_ptr<TeskCreatorCameraFeedV1045> create();
    static std::shared_ptr<TeskCreatorCameraFeedV1045> create(Services services);

    // Stops the capture and joins the queue's worker; work still queued is dropped without
    // calling its completions, and a permission granted afterwards starts nothing.
    ~TeskCreatorCameraFeedV1045();
    TeskCreatorCameraFeedV1045(const TeskCreatorCameraFeedV1045&) = delete;
    TeskCreatorCameraFeedV1045& operator=(const TeskCreatorCameraFeedV1045&) = delete;

    // Called on the queue, once per finished frame. Set once, before the first start.
    void setOnFrameReady(FrameCallback callback);
    // Called on the queue with (false, the status text) when a running camera stops
    // delivering; the next start opens it afresh. Set once, before the first start.
    void setOnCameraLost(StartCompletion report);

    // From any thread; the next frame that starts being composed uses the new values.
    void updateSettings(TeskFacecamBackgroundModeV1045 bgMode, FacecamMirroring mirroring);

    // Checks the authorization and starts the capture on the queue. The completion runs on
    // the calling thread (refused at once), on the thread of the user's answer (refused when
    // asked), or on the queue.
    void start(StartCompletion completion);
    // Stops the capture on the queue; the set-up is kept. A permission that arrives after a
    // stop no longer starts the capture.
    void stop();

private:
    struct Settings {
        TeskFacecamBackgroundModeV1045 bgMode = TeskFacecamBackgroundModeV1045::cutoutNoBackground;
        FacecamMirroring mirroring = FacecamMirroring::mirrored;
    };

    explicit TeskCreatorCameraFeedV1045(Services services);

    void startSessionOnQueue(StartCompletion completion);
    void setUpAndStartSession(const StartCompletion& completion);
    void stopSession();
    void cameraLost();
    // Called on the camera's thread.
    void captureOutput(platform::image::RGBA8Image frame);
    void composePendingFrame();
    platform::image::RGBA8Image composedFrame(const platform::image::RGBA8Image& camera,
                                              const Settings& settings);
    platform::vision::GrayscaleImage personMask(const platform::image::RGBA8Image& camera);

    Services m_services;
    std::unique_ptr<platform::WorkerQueue> m_queue;

    std::mutex m_settingsMutex;
    Settings m_settings;

    // Counts stops, so that a start waiting for the user's answer sees the camera was switched
    // off meanwhile.
    std::atomic<std::uint64_t> m_stopCount = 0;

    std::mutex m_frameMutex;
    std::optional<platform::image::RGBA8Image> m_pendingFrame;

    // Touched on the queue only.
    bool m_isConfigured = false;
    bool m_isRunning = false;
    std::optional<platform::vision::GrayscaleImage> m_lastGoodMask;
    FrameCallback m_onFrameReady;
    StartCompletion m_onCameraLost;
};
