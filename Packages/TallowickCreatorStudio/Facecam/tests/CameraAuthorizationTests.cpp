/*
 * Tests InAppCameraAuthorization: its status, its prompt and the device probe it is built with.
 * Each test supplies a probe that returns a CameraAccess and, where needed, a prompt that stores
 * the answer callback so the test can reply later. The expectations fix when the prompt is shown,
 * when the probe runs and which status follows each answer.
 */
#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using platform::vision::CameraAccess;

// An authorization whose device probe and prompt the test controls: the prompt keeps the
// answer callbacks so the test answers them when it chooses.
struct PromptedAuthorization {
    // What the probe reports; tests change it between calls to status().
    CameraAccess access = CameraAccess::permitted;
    int promptsShown = 0;
    std::vector<CameraAuthorization::Answer> pendingAnswers;
    // The lambdas capture this, so the fixture must stay where it was built.
    std::shared_ptr<InAppCameraAuthorization> authorization =
        std::make_shared<InAppCameraAuthorization>([this] { return access; });

    PromptedAuthorization()
    {
        authorization->setPrompt([this](CameraAuthorization::Answer answer) {
            ++promptsShown;
            pendingAnswers.push_back(std::move(answer));
        });
    }
};

} // namespace

// "Allow" is kept for the session; "Don't Allow" is not, so the next switch-on asks again.
// Nothing probes the camera device before the user has allowed it.
TEST(InAppCameraAuthorization, KeepsAnAllowAndAsksAgainAfterDontAllow)
{
    // Runs the same steps twice, once answering yes and once no.
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "Allow" : "Don't Allow");
        int probes = 0;
        const auto authorization = std::make_shared<InAppCameraAuthorization>([&probes] {
            ++probes;
            return CameraAccess::permitted;
        });
        int promptsShown = 0;
        std::vector<CameraAuthorization::Answer> pendingAnswers;
        authorization->setPrompt([&](CameraAuthorization::Answer answer) {
            ++promptsShown;
            pendingAnswers.push_back(std::move(answer));
        });
        EXPECT_EQ(authorization->status(), CameraAuthorizationStatus::notDetermined);

        std::optional<bool> firstAnswer;
        authorization->requestAccess([&](bool granted) { firstAnswer = granted; });
        EXPECT_EQ(promptsShown, 1);
        EXPECT_FALSE(firstAnswer.has_value()) << "the answer waits for the user";
        EXPECT_EQ(authorization->status(), CameraAuthorizationStatus::notDetermined);
        EXPECT_EQ(probes, 0) << "no device is looked at before the user answers";

        // Answers the first prompt; the request's callback fires only now.
        pendingAnswers.front()(allowed);
        EXPECT_EQ(firstAnswer, allowed);
        EXPECT_EQ(authorization->status(), allowed ? CameraAuthorizationStatus::authorized
                                                   : CameraAuthorizationStatus::notDetermined);
        EXPECT_EQ(probes, allowed ? 1 : 0);

        std::optional<bool> secondAnswer;
        authorization->requestAccess([&](bool granted) { secondAnswer = granted; });
        EXPECT_EQ(promptsShown, allowed ? 1 : 2);
        // After a yes, the second request is answered at once with no new prompt; after a no, a
        // second prompt is shown and the answer stays pending.
        EXPECT_EQ(secondAnswer, allowed ? std::optional<bool>(true) : std::nullopt)
            << "an allow is given again at once; after a refusal the user is asked";
    }
}

TEST(InAppCameraAuthorization, ADeviceThisUserMayNotOpenIsRestrictedOnceAllowed)
{
    PromptedAuthorization fixture;
    // The system refuses the device, yet the user's yes is still taken.
    fixture.access = CameraAccess::permissionDenied;
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::notDetermined);
    fixture.authorization->requestAccess([](bool) {});
    fixture.pendingAnswers.front()(true);
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::restricted)
        << "the user's yes does not open a device the system refuses";
    // status() follows the probe's current answer: with noDevice the same authorization reads
    // authorized, not restricted.
    fixture.access = CameraAccess::noDevice;
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::authorized);
}

TEST(InAppCameraAuthorization, WithoutAPromptARequestIsRefusedAndNotKept)
{
    const auto authorization =
        std::make_shared<InAppCameraAuthorization>([] { return CameraAccess::permitted; });
    std::optional<bool> answer;
    // With no prompt set, the callback gets false at once and status stays notDetermined.
    authorization->requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(authorization->status(), CameraAuthorizationStatus::notDetermined);
}
