/*
 * Tests the universal app shell view against the session host fixture's host and world. SetUp
 * installs a shell whose factory returns the fixture's host, counts each hudState publication and
 * clears the world's journal, so a test sees only the calls it caused; countOf counts the journal
 * entries equal to a string. The tests cover installing once, HUD callbacks reaching their world
 * operations and republishing the HUD, realm rematches, callbacks that outlive the host,
 * orbit-drag arithmetic, flick throws, the mode sheet's buttons, the share-play seed, and the
 * share-play card with installed texts.
 */
#include "SessionHostFixture.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "platform/core/MainActor.h"
#include "platform/ui/ViewLayout.h"

#include <algorithm>
#include <chrono>
#include <functional>

using platform::ui::DragValue;
using platform::ui::Point;
using platform::ui::Size;

class AppShellView : public SessionHostFixture {
protected:
    void SetUp() override
    {
        SessionHostFixture::SetUp();
        // Without a host the rest of SetUp is skipped and m_shell stays empty.
        if (m_host == nullptr) {
            return;
        }
        m_shell.emplace([this] { return m_host; });
        // install returns the host the factory made.
        ASSERT_EQ(m_shell->install(), m_host);
        m_hudSubscription =
            m_host->hudState.subscribe([this](const VollaryHUDViewState&) { ++m_hudPublications; });
        // Cleared so that entries made during install are not counted by the tests.
        m_world->journal.clear();
    }

    std::int64_t countOf(const std::string& entry) const
    {
        return std::count(m_world->journal.begin(), m_world->journal.end(), entry);
    }

    std::optional<VollaryUniversalAppShellView> m_shell;
    platform::Subscription m_hudSubscription;
    int m_hudPublications = 0;
};

TEST_F(AppShellView, TheFactoryRunsOnceAtInstall)
{
    int runs = 0;
    VollaryUniversalAppShellView view([&] {
        ++runs;
        return m_host;
    });
    // Before install the factory has not run and the view has no host.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(view.host(), nullptr);
    view.install();
    // A second install must not run the factory again.
    view.install();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(view.host(), m_host);
}

TEST_F(AppShellView, EveryHUDCallbackReachesItsOperation)
{
    const VollaryHUDCallbacks callbacks = m_shell->hudCallbacks();
    struct Case {
        const char* callback;
        std::function<void()> press;
        std::function<bool()> happened;
    };
    // Each case pairs a HUD callback with a check that its effect reached the world or host.
    const Case cases[] = {
        {"onSelectMode", [&] { callbacks.onSelectMode(1); },
         [&] {
             return countOf("configureMode") == 1 && m_world->activeModeIndex() == 1;
         }},
        {"onExecuteAction", [&] { callbacks.onExecuteAction(1); },
         [&] {
             return countOf("executeAction 1") == 1 && m_host->turnPacketCounter() == 1;
         }},
        {"onToggleFlip", [&] { callbacks.onToggleFlip(); },
         [&] {
             return m_host->tabletopFlip.get() && m_host->hudState->tabletopFlip;
         }},
        {"onCycleLens", [&] { callbacks.onCycleLens(); },
         [&] {
             // The first lens cycle is expected to set a manual override of 24 mm.
             return m_world->vcam().manualLensOverrideMm == 24.0f;
         }},
        {"onCycleCamera", [&] { callbacks.onCycleCamera(); },
         [&] {
             return countOf("cycleCameraPreset") == 1;
         }},
        {"onToggleSimulcam", [&] { callbacks.onToggleSimulcam(); },
         [&] {
             return m_host->simulcam.get() && m_world->vcam().isSimulcamActive;
         }},
        {"onCycleRealm", [&] { callbacks.onCycleRealm(); },
         [&] {
             return m_world->activeRealmIndex() == 1;
         }},
        {"onOpenModeSheet", [&] { callbacks.onOpenModeSheet(); },
         [&] {
             return m_host->showModeSheet.get();
         }},
        {"onToggleMute", [&] { callbacks.onToggleMute(); },
         [&] {
             return m_host->muted.get();
         }},
    };
    for (const Case& c : cases) {
        const int publicationsBefore = m_hudPublications;
        c.press();
        EXPECT_TRUE(c.happened()) << c.callback;
        // Opening the mode sheet is not required to republish the HUD state, so it is exempt from
        // this check.
        if (std::string(c.callback) != "onOpenModeSheet") {
            EXPECT_GT(m_hudPublications, publicationsBefore) << c.callback << " republishes";
        }
    }
}

TEST_F(AppShellView, NextRealmRematchRestartsTheModeActiveAfterTheRealmChange)
{
    m_world->inner.configureMode(TestWorld::passAndPlayMode, std::nullopt);
    m_world->journal.clear();
    // Like the board-game world, the mode's set-up picks the mode's own realm.
    m_world->probe = [inner = &m_world->inner](const std::string& call) {
        if (call == "configureMode") {
            inner->setActiveRealmIndex(0);
        }
    };
    m_shell->hudCallbacks().onNextRealmRematch();
    // Cleared so the probe does not affect later calls.
    m_world->probe = nullptr;
    EXPECT_EQ(m_world->activeRealmIndex(), 1) << "the new match stays in the realm chosen";
    EXPECT_EQ(countOf("configureMode"), 1);
    EXPECT_EQ(m_world->activeModeIndex(), TestWorld::passAndPlayMode);
}

TEST_F(AppShellView, CallbacksOutlivingTheHostDoNothing)
{
    const VollaryHUDCallbacks callbacks = m_shell->hudCallbacks();
    // With shell and host released, the callbacks must neither keep the host alive nor reach the
    // world, so the journal stays empty.
    m_shell.reset();
    m_host.reset();
    callbacks.onExecuteAction(0);
    callbacks.onNextRealmRematch();
    EXPECT_TRUE(m_world->journal.empty());
}

TEST_F(AppShellView, OrbitDragTurnsAndTiltsTheCameraWithinItsPitchRange)
{
    m_world->setOrbitYaw(0);
    m_world->setOrbitPitch(0.86f);
    m_shell->orbitDragChanged({200, 200});
    EXPECT_EQ(m_world->orbitYaw(), 0.0f) << "the first change only records the location";
    // 100 points to the right turns yaw by −0.55, that is −0.0055 per point.
    m_shell->orbitDragChanged({300, 200});
    EXPECT_NEAR(m_world->orbitYaw(), -0.55f, 1e-5f);
    // 100 points down adds 0.0045 per point: 0.86 + 0.45 = 1.31, held at the upper end, 1.18.
    m_shell->orbitDragChanged({300, 300});
    EXPECT_NEAR(m_world->orbitPitch(), 1.18f, 1e-5f) << "0.86 + 0.45 held at 1.18";
    // 300 points up would take pitch to 1.18 − 1.35 = −0.17, so it is held at the lower end, 0.24.
    m_shell->orbitDragChanged({300, 0});
    EXPECT_NEAR(m_world->orbitPitch(), 0.24f, 1e-5f);
    m_shell->orbitDragEnded({});
    // Ending clears the last location, so the next drag's first change again only records.
    EXPECT_FALSE(m_shell->lastDrag.has_value());
}

TEST_F(AppShellView, OnlyAVerticalFlickBeyond85PointsThrows)
{
    // Builds a drag ending that moves along one axis only.
    const auto ending = [](double translation, double predicted, bool vertical) {
        DragValue value;
        value.translation = vertical ? Size{0, translation} : Size{translation, 0};
        value.predictedEndTranslation = vertical ? Size{0, predicted} : Size{predicted, 0};
        return value;
    };
    // The flick is predicted end minus translation: 95 − 10 = 85, which is not beyond the
    // threshold.
    m_shell->orbitDragEnded(ending(10, 95, true));
    EXPECT_EQ(countOf("executeAction 0"), 0) << "exactly 85 throws nothing";
    m_shell->orbitDragEnded(ending(200, 10, false));
    EXPECT_EQ(countOf("executeAction 0"), 0) << "a horizontal flick";
    // −75.5 − 10 = −85.5, that is 85.5 points upward, so the primary action runs once.
    m_shell->orbitDragEnded(ending(10, -75.5, true));
    EXPECT_EQ(countOf("executeAction 0"), 1) << "85.5 points upwards";

    // Once the world reports the primary action unavailable, even a 300-point flick throws
    // nothing.
    m_world->inner.forcePrimaryActionAvailability(false);
    m_shell->orbitDragEnded(ending(0, 300, true));
    EXPECT_EQ(countOf("executeAction 0"), 1) << "the world does not allow the throw";
}

TEST_F(AppShellView, TheSheetListsEveryModeAndItsButtonsActOnTheHost)
{
    const Size window{1280, 800};
    EXPECT_FALSE(platform::ui::ViewLayout(m_shell->body(), window).element("modeSheet"));
    m_host->showModeSheet = true;
    platform::ui::ViewLayout layout(m_shell->body(), window);
    ASSERT_TRUE(layout.element("modeSheet").has_value());
    for (const VollaryModePreset& preset : m_world->modePresets()) {
        EXPECT_TRUE(layout.element("mode " + std::to_string(preset.id))) << preset.fullTitle;
    }

    // Each press builds a fresh layout, because the host's state changes between presses.
    const auto press = [&](const std::string& tag) {
        platform::ui::ViewLayout current(m_shell->body(), window);
        const auto element = current.element(tag);
        ASSERT_TRUE(element.has_value()) << tag;
        EXPECT_TRUE(current.activateButton(element->frame.center())) << tag;
    };
    const int before = m_hudPublications;
    press("language hi");
    EXPECT_EQ(m_host->language.get(), VollaryLanguage::hindi);
    press("language hi");
    // Each press republishes, so two presses give two publications even though the language stays
    // the same.
    EXPECT_EQ(m_hudPublications, before + 2) << "picking the same language still refreshes";

    press("mode 1");
    EXPECT_EQ(m_world->activeModeIndex(), 1);
    // Picking a mode also closes the sheet.
    EXPECT_FALSE(m_host->showModeSheet.get());

    m_host->showModeSheet = true;
    m_world->journal.clear();
    // The done button closes the sheet without any call into the world.
    press("done");
    EXPECT_FALSE(m_host->showModeSheet.get());
    EXPECT_TRUE(m_world->journal.empty());
}

TEST_F(AppShellView, SharePlaySeedMixesTheClockWithItsMask)
{
    // The seed is the clock XORed with 0x5348, so 0 gives the mask and the mask gives 0.
    EXPECT_EQ(VollaryUniversalAppShellView::sharePlaySeed(0), 0x5348u);
    EXPECT_EQ(VollaryUniversalAppShellView::sharePlaySeed(0x5348), 0u);
    EXPECT_EQ(VollaryUniversalAppShellView::sharePlaySeed(1'760'000'000),
              std::uint64_t{1'760'000'000} ^ 0x5348u);
}

TEST_F(AppShellView, TheSharePlayCardHostsATableAndShowsHowToJoinIt)
{
    const Size window{1280, 800};
    m_host->showModeSheet = true;
    {
        platform::ui::ViewLayout layout(m_shell->body(), window);
        EXPECT_FALSE(layout.element("tableHosting").has_value());
        const auto card = layout.element("sharePlayCard");
        ASSERT_TRUE(card.has_value());
        ASSERT_TRUE(layout.activateButton(card->frame.center()));
    }
    // Runs the main actor for up to 60 seconds until the share-play coordinator publishes a status
    // banner.
    EXPECT_TRUE(platform::MainActor::shared().runUntil(
        [&] { return m_host->sharePlay().statusBanner->has_value(); }, std::chrono::seconds(60)));
    // Listening is not yet live: the card waits for a partner.
    EXPECT_EQ(m_host->sharePlay().statusBanner.get(),
              std::optional<std::string>(VollarySharePlayCoordinator::waitingBanner));

    // A new layout is built after hosting has started, so the hosting element can appear.
    platform::ui::ViewLayout layout(m_shell->body(), window);
    const auto hosting = layout.element("tableHosting");
    ASSERT_TRUE(hosting.has_value());
    const auto elements = layout.elements();
    const auto shows = [&](const std::string& content) {
        return std::any_of(
            elements.begin(), elements.end(),
            [&](const platform::ui::LayoutElement& e) { return e.content == content; });
    };
    EXPECT_TRUE(shows(std::string(VollarySharePlayCoordinator::waitingBanner)));
    EXPECT_TRUE(shows("Invite")) << "no partner has joined yet";
    EXPECT_TRUE(shows("Play at Two Tables over the Table Link"));
    EXPECT_TRUE(shows("Tabletop Modes, Table Link & Language"));

    // The words the application installs are shown in their place, the port and code filled in.
    VollaryUniversalAppShellView::setSheetTexts([] {
        return ModeSheetTexts{.title = "Modos",
                              .done = "Listo",
                              .hostCardTitle = "Juega en dos mesas",
                              .hostCardFallback = "",
                              .hostingLine = "Puerto {} · Código {}",
                              .live = "EN VIVO",
                              .invite = "Invitar"};
    });
    platform::ui::ViewLayout translated(m_shell->body(), window);
    // The installed texts are cleared right after this one layout is built, so they do not reach
    // later layouts.
    VollaryUniversalAppShellView::setSheetTexts({});
    const auto translatedElements = translated.elements();
    const auto showsTranslated = [&](const std::string& content) {
        return std::any_of(
            translatedElements.begin(), translatedElements.end(),
            [&](const platform::ui::LayoutElement& e) { return e.content.starts_with(content); });
    };
    // "Puerto " is matched as a prefix because the port and code are filled into the hosting
    // line's placeholders.
    for (const char* content : {"Modos", "Listo", "Juega en dos mesas", "Puerto ", "Invitar"}) {
        EXPECT_TRUE(showsTranslated(content)) << content;
    }
}
