#include "app/entry/CreatorOverlay.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "app/entry/TableLinkTexts.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/window/Window.h"

#include "WindowGroupTaps.h"
#include "WindowSystemInput.h"
#include "XvfbDisplay.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

constexpr auto overlayPatience = 60s;

// The running application's window, opened and drawn before the test and quit after it.
class ApplicationWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        m_group = startApplicationWindow(m_mainActor, overlayPatience, &whyUnavailable);
        if (m_group == nullptr) {
            GTEST_SKIP() << whyUnavailable;
        }
    }
    void TearDown() override
    {
        if (m_group != nullptr) {
            quitWindow(m_group, m_mainActor, overlayPatience);
        }
    }

    platform::MainActor& m_mainActor = platform::MainActor::shared();
    std::unique_ptr<WindowGroup> m_group;
};

class CreatorOverlayWindow : public ApplicationWindow {};
class ModeSheetWindow : public ApplicationWindow {};

} // namespace

// The running application with the overlay opened as a user opens it: the pill expanded, the
// facecam switched on, the camera asked for in the overlay and allowed, and on a machine
// without a camera the studio's status saying so under the pill.
TEST_F(CreatorOverlayWindow, AsksForTheCameraInTheOverlayAndReportsWhatItFound)
{
    platform::MainActor& mainActor = m_mainActor;
    const std::unique_ptr<WindowGroup>& group = m_group;
    const auto host = group->shell().host();
    const auto overlay = group->shell().creatorOverlay();
    ASSERT_NE(overlay, nullptr);
    const auto tap = [&](const std::string& tag) {
        tapElement(*group, tag);
    };

    tap("pill.expand");
    ASSERT_NE(overlay->studio(), nullptr);
    EXPECT_TRUE(overlay->studio()->isToolbarExpanded);
    tap("pill.camera");
    EXPECT_TRUE(overlay->studio()->isCameraEnabled);
    ASSERT_TRUE(group->layer().element("consentPrompt").has_value())
        << "the camera is asked for before it is opened";
    const auto elements = group->layer().elements();
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        return element.content == CreatorOverlay::cameraQuestion;
    }));
    tap("consent.allow");
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return overlay->studio()->statusMessage.get() != "Creator Cam Ready"; },
        overlayPatience));
    const std::string status = overlay->studio()->statusMessage.get();
    EXPECT_TRUE(status == "Live Camera Active" ||
                status == "No front camera detected — using Studio Preview")
        << status;
    EXPECT_TRUE(group->layer().element("facecamCard").has_value());
    EXPECT_TRUE(group->layer().element("studioStatus").has_value());
    // The circle card shows its outline and the placeholder's gradient.
    tap("strip.shape");
    EXPECT_EQ(overlay->studio()->frameShape.get(), TeskFacecamShapeV1045::circle);
    // Control and two lines of the wheel over the card: a pinch, committed once the wheel rests.
    auto wheel = StageEvent::ofKind(StageEvent::Kind::scroll);
    const platform::ui::Point card = group->layer().element("facecamPicture")->frame.center();
    wheel.x = card.x;
    wheel.y = card.y;
    wheel.scrollingDeltaY = 2;
    wheel.key.commandModifier = true;
    group->handle(wheel);
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->scale.get() != 1.0; }, overlayPatience));
    EXPECT_NEAR(overlay->studio()->scale.get(), 1.21, 1e-9);

    // A quick Control + wheel through the X server, Control let go before the program reads
    // the three events in one late batch: still the card's pinch, not the table's zoom.
    const float orbitDistance = host->world()->orbitDistance();
    const platform::ui::Point pinched = group->layer().element("facecamPicture")->frame.center();
    ASSERT_TRUE(sendControlWheelThroughWindowSystem(static_cast<int>(pinched.x),
                                                    static_cast<int>(pinched.y)));
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->scale.get() > 1.22; }, overlayPatience))
        << "the wheel reached the table";
    EXPECT_NEAR(overlay->studio()->scale.get(), 1.21 * 1.1, 1e-9);
    EXPECT_EQ(host->world()->orbitDistance(), orbitDistance);

    const std::int64_t framesBefore = group->stageView().drawnFrameCount();
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return group->stageView().drawnFrameCount() > framesBefore; }, overlayPatience));
    saveWindowPicture(*group, "CreatorOverlay.png");
}

// The mode sheet's card for hosting a table in the player's language, as a Spanish or Hindi
// player opens it: its title, its invitation and the sheet's own title in that language.
TEST_F(ModeSheetWindow, TheHostCardSpeaksThePlayersLanguage)
{
    platform::MainActor& mainActor = m_mainActor;
    const std::unique_ptr<WindowGroup>& group = m_group;
    const auto host = group->shell().host();
    struct Case {
        VollaryLanguage language;
        const char* picture;
    };
    for (const Case& testCase : {Case{VollaryLanguage::spanish, "HostCardSpanish.png"},
                                 Case{VollaryLanguage::hindi, "HostCardHindi.png"}}) {
        SCOPED_TRACE(testCase.picture);
        host->language = testCase.language;
        host->syncHUD();
        host->showModeSheet = true;
        const ModeSheetTexts texts = TableLinkTexts::modeSheetTexts(testCase.language);
        const auto shows = [&](const std::string& content) {
            const auto elements = group->layer().elements();
            return std::any_of(elements.begin(), elements.end(),
                               [&](const auto& element) { return element.content == content; });
        };
        ASSERT_TRUE(
            mainActor.runUntil([&] { return shows(texts.hostCardTitle); }, overlayPatience));
        EXPECT_TRUE(shows(texts.invite));
        EXPECT_TRUE(shows(texts.title));
        const std::int64_t framesBefore = group->stageView().drawnFrameCount();
        ASSERT_TRUE(mainActor.runUntil(
            [&] { return group->stageView().drawnFrameCount() > framesBefore; }, overlayPatience));
        saveWindowPicture(*group, testCase.picture);
        host->showModeSheet = false;
    }
}
