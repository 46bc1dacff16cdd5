#pragma once

// Whether the facecam may use the camera. Linux has no system camera prompt, so the
// application asks the user itself when the camera is switched on, before any device is
// looked at, and keeps a yes in memory only; a no is not kept, so the next switch-on asks
// again. Once allowed, a camera this user may not open counts as restricted.

#include "platform/vision/Camera.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The values follow the platform's authorization states, so other numbers can still arrive
// from a cast and are handled as refusals.
enum class CameraAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

class CameraAuthorization {
public:
    using Answer = std::function<void(bool granted)>;

    virtual ~CameraAuthorization() = default;

    virtual CameraAuthorizationStatus status() = 0;
    // Asks the user; the answer may come on any thread, and later.
    virtual void requestAccess(Answer answer) = 0;
};

class InAppCameraAuthorization final
    : public CameraAuthorization,
      public std::enable_shared_from_this<InAppCameraAuthorization> {
public:
    // Shows "Don't Allow" / "Allow" and hands the choice on, true for "Allow".
    using Prompt = std::function<void(Answer answer)>;
    using AccessProbe = std::function<platform::vision::CameraAccess()>;

    // The one the application's facecam uses, probing the chosen camera device.
    static std::shared_ptr<InAppCameraAuthorization> shared();

    explicit InAppCameraAuthorization(AccessProbe probe);

    // Installed by the view layer. Without a prompt a request is refused and nothing is kept.
    void setPrompt(Prompt prompt);

    // Not determined until the user allows; touches no device before then.
    CameraAuthorizationStatus status() override;
    // A remembered yes is given again at once, on the calling thread.
    void requestAccess(Answer answer) override;

private:
    AccessProbe m_probe;
    std::mutex m_mutex;
    Prompt m_prompt;
    bool m_allowed = false;
};
