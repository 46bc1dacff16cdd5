#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"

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
    if (m_probe() == platform::vision::CameraAccess::permissionDenied) {
        return CameraAuthorizationStatus::restricted;
    }
    const std::lock_guard lock(m_mutex);
    if (!m_answer) {
        return CameraAuthorizationStatus::notDetermined;
    }
    return *m_answer ? CameraAuthorizationStatus::authorized : CameraAuthorizationStatus::denied;
}

void InAppCameraAuthorization::requestAccess(Answer answer)
{
    Prompt prompt;
    std::optional<bool> remembered;
    {
        const std::lock_guard lock(m_mutex);
        remembered = m_answer;
        prompt = m_prompt;
    }
    if (remembered) {
        answer(*remembered);
        return;
    }
    if (!prompt) {
        answer(false);
        return;
    }
    prompt([weakSelf = weak_from_this(), answer = std::move(answer)](bool granted) {
        if (const auto self = weakSelf.lock()) {
            const std::lock_guard lock(self->m_mutex);
            self->m_answer = granted;
        }
        answer(granted);
    });
}
