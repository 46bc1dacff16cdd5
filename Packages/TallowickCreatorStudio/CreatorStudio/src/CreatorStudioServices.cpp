/*
 * Default destructors for the service interfaces, and a microphone consent that prompts once and
 * then replays the stored answer.
 */
#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"

CreatorCameraFeed::~CreatorCameraFeed() = default;
CreatorScreenRecorder::~CreatorScreenRecorder() = default;
CreatorFileRevealer::~CreatorFileRevealer() = default;
MicrophoneConsent::~MicrophoneConsent() = default;

RememberedMicrophoneConsent::RememberedMicrophoneConsent(Prompt prompt)
    : m_prompt(std::move(prompt))
{
}

void RememberedMicrophoneConsent::requestAccess(std::function<void(bool granted)> answer)
{
    if (m_answer->has_value()) {
        answer(**m_answer);
        return;
    }
    // Nothing is stored until the prompt answers, so a request made before then prompts again. The
    // lambda holds the shared answer so it can store it later.
    m_prompt([remembered = m_answer, answer = std::move(answer)](bool granted) {
        *remembered = granted;
        answer(granted);
    });
}
