#include "TallowickCreatorStudio/Facecam/CameraAuthorization.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using platform::vision::CameraAccess;

// An authorization whose device probe and prompt the test controls: the prompt keeps the
// answer callbacks so the test answers them when it chooses.
struct PromptedAuthorization {
    CameraAccess access = CameraAccess::permitted;
    int promptsShown = 0;
    std::vector<CameraAuthorization::Answer> pendingAnswers;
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

TEST(InAppCameraAuthorization, AsksOnceAndRemembersTheAnswer)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "Allow camera" : "Not now");
        PromptedAuthorization fixture;
        EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::notDetermined);

        std::optional<bool> firstAnswer;
        fixture.authorization->requestAccess([&](bool granted) { firstAnswer = granted; });
        EXPECT_EQ(fixture.promptsShown, 1);
        EXPECT_FALSE(firstAnswer.has_value()) << "the answer waits for the user";
        EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::notDetermined);

        fixture.pendingAnswers.front()(allowed);
        EXPECT_EQ(firstAnswer, allowed);
        EXPECT_EQ(fixture.authorization->status(), allowed ? CameraAuthorizationStatus::authorized
                                                           : CameraAuthorizationStatus::denied);

        std::optional<bool> secondAnswer;
        fixture.authorization->requestAccess([&](bool granted) { secondAnswer = granted; });
        EXPECT_EQ(secondAnswer, allowed) << "a remembered answer comes at once";
        EXPECT_EQ(fixture.promptsShown, 1);
    }
}

TEST(InAppCameraAuthorization, ADeviceThisUserMayNotOpenIsRestricted)
{
    PromptedAuthorization fixture;
    fixture.access = CameraAccess::permissionDenied;
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::restricted);
    fixture.authorization->requestAccess([](bool) {});
    fixture.pendingAnswers.front()(true);
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::restricted)
        << "the user's yes does not open a device the system refuses";
    fixture.access = CameraAccess::noDevice;
    EXPECT_EQ(fixture.authorization->status(), CameraAuthorizationStatus::authorized);
}

TEST(InAppCameraAuthorization, WithoutAPromptARequestIsRefusedAndNotKept)
{
    const auto authorization =
        std::make_shared<InAppCameraAuthorization>([] { return CameraAccess::permitted; });
    std::optional<bool> answer;
    authorization->requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(authorization->status(), CameraAuthorizationStatus::notDetermined);
}
