/*
 * Tests the sheet as its host presents it: body() is laid out over a fixed window, elements are
 * found by tag, and presses activate the centre of their frames. The deploy callback records the
 * map id with the store's active id and status at the moment it fires, and the dismiss callback
 * counts calls, so tests can check both the order and the number of callbacks. Rebuilds are
 * counted through stateDidChange, and symbol checks collect every symbol over several states.
 */
#include "engine/ui/coop/TeskSootmireCoopAndUGCSheetV1175.h"

#include "CoopSheetFixture.h"

#include "platform/ui/SheetContainer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewLayout.h"

#include <set>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

using Sheet = TeskSootmireCoopAndUGCSheetV1175;

constexpr Size windowArea{1280, 900};

class CoopSheet : public CoopSheetFixture {
protected:
    void SetUp() override
    {
        m_coop = makeManager();
        m_ugc = makeStore();
        // Records the store's state inside the callback, so the test can see the store had already
        // deployed the map.
        m_sheet = std::make_unique<Sheet>(
            [this](const TeskUGCRaidMapRecordV1175& map) {
                // What the store shows at the moment the host hears of the deployment.
                m_deployed.push_back(map.id + " / " + m_ugc->activeDeployedMapID->value_or("") +
                                     " / " + m_ugc->statusMessage.get());
            },
            [this] { ++m_dismissals; }, *m_coop, *m_ugc);
    }

    // The sheet as its host shows it: presented over the window.
    ViewLayout layout() { return ViewLayout(View().sheet(true, m_sheet->body(), {}), windowArea); }

    // Lays out anew on each press, so the press hits the current build; a missing tag fails the
    // test and returns false.
    bool press(const std::string& tag)
    {
        const ViewLayout current = layout();
        const auto element = current.element(tag);
        EXPECT_TRUE(element.has_value()) << tag;
        return element.has_value() && current.activateButton(element->frame.center());
    }

    static bool showsText(const ViewLayout& layout, const std::string& content)
    {
        for (const LayoutElement& element : layout.elements()) {
            if (element.kind == ElementKind::text && element.content == content) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<TeskLiveMultipeerCoopManagerV1170> m_coop;
    std::shared_ptr<TeskCloudKitUGCBrowserStoreV1175> m_ugc;
    std::unique_ptr<Sheet> m_sheet;
    std::vector<std::string> m_deployed;
    int m_dismissals = 0;
};

TEST_F(CoopSheet, ANewSheetShowsTheCoopTabWithTheDefaultRoomCode)
{
    EXPECT_EQ(m_sheet->selectedTab(), Sheet::coopTab);
    EXPECT_EQ(m_sheet->roomInput().text(), "NYC-6AVE");
    const ViewLayout shown = layout();
    EXPECT_TRUE(showsText(shown, "Sootmire Squad & Raids"));
    EXPECT_TRUE(showsText(shown, "NYC-6AVE"));
    EXPECT_TRUE(showsText(shown, "Host / Join Room"));
    EXPECT_TRUE(showsText(shown, "ACTIVE SQUADMATES (1/4)"));
    EXPECT_TRUE(showsText(shown, "You (Squad Leader)"));
    // Passes unless both texts show, so it only rules out the maps tab with its Clear button.
    EXPECT_FALSE(showsText(shown, "Community Raid Maps") && showsText(shown, "Clear"));
    const auto sheet = shown.element(SheetContainerTags::sheet);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_GE(sheet->frame.width, 520);
    EXPECT_GE(sheet->frame.height, 460);
}

TEST_F(CoopSheet, SwitchingTabsKeepsTheTypedRoomCode)
{
    // Pressing the field focuses it; two backspaces drop "VE" and "9Z" is typed, giving
    // "NYC-6A9Z".
    ASSERT_TRUE(press("roomField"));
    EXPECT_TRUE(m_sheet->isEditingText());
    m_sheet->pressKey(TextEditingKey::deleteBackward);
    m_sheet->pressKey(TextEditingKey::deleteBackward);
    m_sheet->insertText("9Z");
    EXPECT_EQ(m_sheet->roomInput().text(), "NYC-6A9Z");

    ASSERT_TRUE(press("segment:Community Raid Maps"));
    EXPECT_EQ(m_sheet->selectedTab(), Sheet::mapsTab);
    EXPECT_TRUE(layout().element("mapCard:flagship_squall_killbox").has_value());
    ASSERT_TRUE(press("segment:4P Co-Op & 3D Voice"));
    EXPECT_EQ(m_sheet->roomInput().text(), "NYC-6A9Z");
    EXPECT_TRUE(showsText(layout(), "NYC-6A9Z"));
}

TEST_F(CoopSheet, TheRoomFieldTakesComposedTextAndReturnEndsEditing)
{
    int rebuilds = 0;
    const auto subscription = m_sheet->stateDidChange.connect([&] { ++rebuilds; });
    ASSERT_TRUE(press("roomField"));
    m_sheet->pressKey(TextEditingKey::moveToStart);
    // Uncommitted composition is already shown in the layout before it is inserted.
    m_sheet->setComposition("ろ");
    EXPECT_TRUE(showsText(layout(), "ろ"));
    m_sheet->insertText("ロ");
    // The cursor was moved to the start, so the committed text lands before the old code.
    EXPECT_EQ(m_sheet->roomInput().text(), "ロNYC-6AVE");
    m_sheet->pressKey(TextEditingKey::submit);
    EXPECT_FALSE(m_sheet->isEditingText());
    // Five emits: the focusing press, moveToStart, setComposition, insertText and submit.
    EXPECT_EQ(rebuilds, 5) << "every change of the sheet's own state asks for a rebuild";
}

TEST_F(CoopSheet, DeployingMakesTheMapLiveBeforeTellingTheHostOncePerPress)
{
    ASSERT_TRUE(press("segment:Community Raid Maps"));
    EXPECT_FALSE(layout().element("clearButton").has_value());
    ASSERT_TRUE(press("deploy:flagship_coned_blackout_gauntlet"));
    const std::string wanted = "flagship_coned_blackout_gauntlet / "
                               "flagship_coned_blackout_gauntlet / Deployed 'ConEd Blackout Convoy "
                               "Gauntlet' (3 live props on 6th Ave)";
    // Exactly one callback per press, with the active id and status already set.
    EXPECT_EQ(m_deployed, std::vector<std::string>{wanted});

    const ViewLayout deployed = layout();
    EXPECT_TRUE(showsText(deployed, "Active on 6th Ave ✓"));
    EXPECT_TRUE(deployed.element("clearButton").has_value());
    // The live map's button stays enabled and deploys again.
    ASSERT_TRUE(press("deploy:flagship_coned_blackout_gauntlet"));
    EXPECT_EQ(m_deployed.size(), 2u);

    ASSERT_TRUE(press("clearButton"));
    const ViewLayout cleared = layout();
    EXPECT_FALSE(showsText(cleared, "Active on 6th Ave ✓"));
    EXPECT_FALSE(cleared.element("clearButton").has_value());
    EXPECT_TRUE(showsText(cleared, "Cleared custom UGC props"));
    // Every flagship map is synced, so each one keeps its cloud badge after clearing.
    for (const char* id : {"flagship_6th_ave_mercy_siege", "flagship_coned_blackout_gauntlet",
                           "flagship_squall_killbox"}) {
        EXPECT_TRUE(cleared.element(std::string("cloudBadge:") + id).has_value()) << id;
    }
}

TEST_F(CoopSheet, TheSwitchAndButtonsAskTheManagerAndDoneDismisses)
{
    // The bot button adds two avatars to the manager.
    ASSERT_TRUE(press("botConvoyButton"));
    EXPECT_EQ(m_coop->remoteAvatars->size(), 2u);
    const ViewLayout withBots = layout();
    EXPECT_TRUE(showsText(withBots, "ACTIVE SQUADMATES (3/4)"));
    for (const auto& avatar : m_coop->remoteAvatars.get()) {
        EXPECT_TRUE(withBots.element("squadRow:" + avatar.id).has_value()) << avatar.id;
    }

    // The switch asks the manager for the opposite of what the manager says.
    m_coop->isVoiceMicEnabled = true;
    const ViewLayout micOn = layout();
    const auto microphoneSwitch = micOn.element("microphoneSwitch");
    ASSERT_TRUE(microphoneSwitch.has_value());
    ASSERT_TRUE(micOn.activateButton(microphoneSwitch->frame.center()));
    EXPECT_FALSE(m_coop->isVoiceMicEnabled.get());

    // The Done button is found by the container's own tag.
    ASSERT_TRUE(press(SheetContainerTags::confirmationAction));
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(CoopSheet, EverySymbolOfTheCoopTabIsDrawn)
{
    // One carrier and one walker, so both squad symbols appear in a single layout.
    TeskRemoteCoopAvatarV1170 carrier{.id = "carrier", .callsign = "Volt"};
    carrier.carryingConEdCore = true;
    const TeskRemoteCoopAvatarV1170 walker{.id = "walker", .callsign = "Dune"};
    std::set<std::string> shown;
    for (const bool microphoneOn : {false, true}) {
        for (const auto& squad : {std::vector<TeskRemoteCoopAvatarV1170>{},
                                  std::vector<TeskRemoteCoopAvatarV1170>{carrier, walker}}) {
            m_coop->isVoiceMicEnabled = microphoneOn;
            m_coop->remoteAvatars = squad;
            // Symbols from all four combinations are merged into one set.
            shown.merge(drawnSymbols(layout()));
        }
    }
    // Every state's symbol was on show, so none went unchecked.
    EXPECT_EQ(shown, (std::set<std::string>{"mic.fill", "mic.slash.fill", "person.fill.checkmark",
                                            "person.fill", "bolt.circle.fill"}));
}

TEST_F(CoopSheet, EverySymbolOfTheMapTabIsDrawn)
{
    ASSERT_TRUE(press("segment:Community Raid Maps"));
    std::set<std::string> shown = drawnSymbols(layout());
    // Deploying changes titles and tints but adds no symbol, so the set stays the same.
    ASSERT_TRUE(press("deploy:flagship_squall_killbox"));
    shown.merge(drawnSymbols(layout()));
    EXPECT_EQ(shown, (std::set<std::string>{"icloud.fill", "flame.fill"}));
}

} // namespace
