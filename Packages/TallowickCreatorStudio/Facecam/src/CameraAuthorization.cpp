/*
 * Keeps the in-app camera permission. A yes from the installed prompt is stored in memory, and
 * only then does status consult the access probe, turning a denied probe into restricted.
 */
#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"

// A function-local static, so one instance is made on the first call.
std::shared_ptr<InAppCameraAuthorization> InAppCameraAuthorization::shared()
{
    static const auto instance =
        std::make_shared<InAppCameraAuthorization>([] { return platform::vision::cameraAccess(); });
    return instance;
}

InAppCameraAuthorization::InAppCameraAuthorization(AccessProbe probe)
    : m_probe(std::move(probe))
{
}

void InAppCameraAuthorization::setPrompt(Prompt prompt)
{
    const std::lock_guard lock(m_mutex);
    m_prompt = std::move(prompt);
}

CameraAuthorizationStatus InAppCameraAuthorization::status()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_allowed) {
            return CameraAuthorizationStatus::notDetermined;
        }
    }
    // The probe runs outside the lock, so a slow device check holds up neither setPrompt nor
    // requestAccess.
    if (m_probe() == platform::vision::CameraAccess::permissionDenied) {
        return CameraAuthorizationStatus::restricted;
    }
    return CameraAuthorizationStatus::authorized;
}

void InAppCameraAuthorization::requestAccess(Answer answer)
{
    Prompt prompt;
    bool allowed = false;
    {
        const std::lock_guard lock(m_mutex);
        allowed = m_allowed;
        prompt = m_prompt;
    }
    // Answers are given outside the lock, so an answer that calls back into this object does not
    // deadlock.
    if (allowed) {
        answer(true);
        return;
    }
    if (!prompt) {
        answer(false);
        return;
    }
    // The weak reference lets the user's answer arrive after this object is gone; it is still
    // passed on, just not stored. A no stores false.
    prompt([weakSelf = weak_from_this(), answer = std::move(answer)](bool granted) {
        if (const auto self = weakSelf.lock()) {
            const std::lock_guard lock(self->m_mutex);
            self->m_allowed = granted;
        }
        answer(granted);
    });
}
