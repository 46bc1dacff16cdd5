/*
 * Lays out VollaryHUDView from snapshots of a pass-and-play TestWorld, often edited by hand, and
 * inspects the ViewLayout by element tag. The checks cover the compact switch, margins, the flip
 * rotation for the seat across the table, the link notice, the victory card, seat badges and
 * accent colour, die and speaker symbols, and which callback each button calls. Presses go through
 * activateButton at an element's frame centre, and CallLog records each call as a string. Two
 * tests render real pixels, one to compare button ink and one to check that equal snapshots draw
 * the same picture.
 */
#include "engine/ui/VollaryHUDView.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"

#include "TestWorld.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using platform::ui::ElementKind;
using platform::ui::LayoutElement;
using platform::ui::Size;
using platform::ui::ViewLayout;

namespace {

// The full area is in points; the compact area is below the 520-point height at which the HUD
// turns compact.
constexpr Size fullArea{1133, 744};
constexpr Size compactArea{932, 430};

// Every callback writes down how it was called.
struct CallLog {
    // Calls are kept in the order they were made.
    std::vector<std::string> calls;

    // note builds closures that take no argument and record their fixed name. The two closures
    // that take an argument record it in the string, for example "onExecuteAction(2)". Every
    // closure captures this, so the CallLog must outlive any layout built from them; the fixture's
    // m_log does.
    VollaryHUDCallbacks callbacks()
    {
        VollaryHUDCallbacks callbacks;
        const auto note = [this](std::string call) {
            return [this, call] {
                calls.push_back(call);
            };
        };
        callbacks.onSelectMode = [this](std::int64_t mode) {
            calls.push_back("onSelectMode(" + std::to_string(mode) + ")");
        };
        callbacks.onExecuteAction = [this](std::int64_t action) {
            calls.push_back("onExecuteAction(" + std::to_string(action) + ")");
        };
        callbacks.onToggleFlip = note("onToggleFlip");
        callbacks.onCycleLens = note("onCycleLens");
        callbacks.onCycleCamera = note("onCycleCamera");
        callbacks.onToggleSimulcam = note("onToggleSimulcam");
        callbacks.onCycleRealm = note("onCycleRealm");
        callbacks.onOpenModeSheet = note("onOpenModeSheet");
        callbacks.onToggleMute = note("onToggleMute");
        callbacks.onNextRealmRematch = note("onNextRealmRematch");
        return callbacks;
    }
};

class VollaryHUDViewTest : public testing::Test {
protected:
    // The fixture world is in pass-and-play mode.
    TestWorld m_world{TestWorld::passAndPlayMode};
    CallLog m_log;

    // Built with the constructor's default settings.
    VollaryHUDViewState makeState(VollaryLanguage language = VollaryLanguage::english)
    {
        return VollaryHUDViewState(m_world, language);
    }
    // Each layout gets a fresh callback set, and all of them log into m_log.
    ViewLayout layout(const VollaryHUDViewState& state, Size area = fullArea)
    {
        return ViewLayout(VollaryHUDView(state, m_log.callbacks()).body(), area);
    }
};

// Keeps view elements whose tag starts with the prefix, in the order elements() lists them.
std::vector<LayoutElement> taggedWithPrefix(const ViewLayout& layout, const std::string& prefix)
{
    std::vector<LayoutElement> found;
    for (LayoutElement& element : layout.elements()) {
        if (element.kind == ElementKind::view && element.tag.starts_with(prefix)) {
            found.push_back(std::move(element));
        }
    }
    return found;
}

std::vector<std::string> tagsWithPrefix(const ViewLayout& layout, const std::string& prefix)
{
    std::vector<std::string> tags;
    for (const LayoutElement& element : taggedWithPrefix(layout, prefix)) {
        tags.push_back(element.tag);
    }
    return tags;
}

// Collects the content of every element of the given kind that lies inside the tagged element, for
// example the two text lines of a seat badge.
std::vector<std::string> contentInside(const ViewLayout& layout, const std::string& tag,
                                       ElementKind kind)
{
    std::vector<std::string> content;
    for (const LayoutElement& element : layout.elements()) {
        if (element.kind == kind && element.isInside(tag)) {
            content.push_back(element.content);
        }
    }
    return content;
}

// Returns false when the tag is absent or when activateButton reports that nothing took the press,
// as with a disabled button.
bool press(const ViewLayout& layout, const std::string& tag)
{
    const auto element = layout.element(tag);
    return element && layout.activateButton(element->frame.center());
}

// Builds a badge named "Seat id" with stat "Stat id" and the given accent colour.
VollaryPlayerBadge badge(std::int64_t id, glm::vec3 accent)
{
    return {id, "Seat " + std::to_string(id), "Stat " + std::to_string(id), accent, true};
}

// Option ids start at 1, because id 0 is the primary action. The fourth field is enabled and the
// fifth marks the best move.
std::vector<VollaryTacticalButton> options(int count)
{
    std::vector<VollaryTacticalButton> buttons;
    for (int id = 1; id <= count; ++id) {
        buttons.push_back({id, "Move " + std::to_string(id), "hint", true, false});
    }
    return buttons;
}

TEST_F(VollaryHUDViewTest, TurnsCompactBelowFiveHundredTwentyPointsHigh)
{
    VollaryHUDViewState state = makeState();
    state.players = {badge(0, {1, 0, 0}), badge(1, {0, 1, 0}), badge(2, {0, 0, 1}),
                     badge(3, {1, 1, 0}), badge(4, {0, 1, 1})};
    state.tacticalButtons = options(5);
    const std::vector<std::string> fullIcons{
        "iconButton.Flip",  "iconButton.Lens", "iconButton.Cam",  "iconButton.Tilt",
        "iconButton.Realm", "iconButton.Mode", "iconButton.Sound"};

    // At 520 points high the HUD is full size: seven icons, four of the five seat badges and four
    // of the five options.
    const ViewLayout full = layout(state, {1133, 520});
    EXPECT_EQ(tagsWithPrefix(full, "iconButton."), fullIcons);
    EXPECT_EQ(
        tagsWithPrefix(full, "seatBadge."),
        (std::vector<std::string>{"seatBadge.0", "seatBadge.1", "seatBadge.2", "seatBadge.3"}));
    EXPECT_EQ(tagsWithPrefix(full, "option."),
              (std::vector<std::string>{"option.1", "option.2", "option.3", "option.4"}));

    // One point lower, the Tilt icon goes, and only two badges and three options remain.
    const ViewLayout compact = layout(state, {1133, 519});
    std::vector<std::string> compactIcons = fullIcons;
    std::erase(compactIcons, "iconButton.Tilt");
    EXPECT_EQ(tagsWithPrefix(compact, "iconButton."), compactIcons);
    EXPECT_EQ(tagsWithPrefix(compact, "seatBadge."),
              (std::vector<std::string>{"seatBadge.0", "seatBadge.1"}));
    EXPECT_EQ(tagsWithPrefix(compact, "option."),
              (std::vector<std::string>{"option.1", "option.2", "option.3"}));
}

TEST_F(VollaryHUDViewTest, LaysThePartsOutOverTheWholeArea)
{
    const ViewLayout hud = layout(makeState());
    const auto title = hud.element("titleBlock");
    const auto icons = hud.element("iconRow");
    const auto banner = hud.element("calloutBanner");
    const auto dock = hud.element("bottomDock");
    ASSERT_TRUE(title && icons && banner && dock);
    // The layout keeps 22-point side margins and 16-point top and bottom margins.
    EXPECT_DOUBLE_EQ(title->frame.minX(), 22);
    EXPECT_DOUBLE_EQ(title->frame.minY(), 16);
    EXPECT_DOUBLE_EQ(icons->frame.maxX(), fullArea.width - 22);
    EXPECT_DOUBLE_EQ(dock->frame.maxY(), fullArea.height - 16);
    EXPECT_NEAR(banner->frame.center().x, fullArea.width / 2, 0.01);
    EXPECT_NEAR(dock->frame.center().x, fullArea.width / 2, 0.01);
    EXPECT_LT(banner->frame.maxY(), dock->frame.minY());
    EXPECT_FALSE(hud.element("victoryCard").has_value());
    // Nothing of the display lies over the middle of the table.
    EXPECT_EQ(hud.hitTest({fullArea.width / 2, fullArea.height / 2}).kind,
              platform::ui::HitTarget::Kind::none);
}

struct FlipCase {
    // flipped is the expected outcome: whether the banner and dock turn by pi.
    bool tabletopFlip;
    std::size_t badgeCount;
    std::int64_t activePlayerIndex;
    bool flipped;
};

class HUDFlipTest : public VollaryHUDViewTest, public testing::WithParamInterface<FlipCase> {};

// Only flip on with exactly two badges and index 1 to move turns the parts. Three badges, one
// badge or flip off leave them upright, and the top bar is never turned in these cases.
TEST_P(HUDFlipTest, TurnsBannerAndDockOnlyForTheSecondOfTwoSeats)
{
    const FlipCase& flip = GetParam();
    VollaryHUDViewState state = makeState();
    state.tabletopFlip = flip.tabletopFlip;
    state.players.clear();
    for (std::size_t seat = 0; seat < flip.badgeCount; ++seat) {
        state.players.push_back(badge(static_cast<std::int64_t>(seat), {0.5f, 0.5f, 0.5f}));
    }
    state.activePlayerIndex = flip.activePlayerIndex;

    const ViewLayout hud = layout(state);
    const auto banner = hud.element("calloutBanner");
    const auto dock = hud.element("bottomDock");
    const auto top = hud.element("topBar");
    ASSERT_TRUE(banner && dock && top);
    EXPECT_DOUBLE_EQ(top->rotation, 0);
    const double expectedRotation = flip.flipped ? std::numbers::pi : 0;
    EXPECT_DOUBLE_EQ(banner->rotation, expectedRotation);
    EXPECT_DOUBLE_EQ(dock->rotation, expectedRotation);
    if (flip.flipped) {
        // When turned, the dock sits above the banner, and the banner takes the bottom margin.
        EXPECT_LT(dock->frame.maxY(), banner->frame.minY());
        EXPECT_DOUBLE_EQ(banner->frame.maxY(), fullArea.height - 16);
    } else {
        EXPECT_LT(banner->frame.maxY(), dock->frame.minY());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HUDFlipTest,
                         testing::Values(FlipCase{true, 2, 1, true}, FlipCase{true, 2, 0, false},
                                         FlipCase{true, 3, 1, false}, FlipCase{true, 1, 1, false},
                                         FlipCase{false, 2, 1, false}));

TEST_F(VollaryHUDViewTest, ATableLinkLineSitsUnderTheBannerForThisTablesPlayer)
{
    VollaryHUDViewState state = makeState();
    EXPECT_FALSE(layout(state).element("tableLinkNotice").has_value());

    // Long enough to need two lines of the smallest area: it wraps and keeps its end.
    const std::string words = "That table hung up before pairing: it may be busy, try again in a "
                              "moment. (Connection reset by peer, the system says, after a while)";
    state.tableLinkNotice = words;
    for (const Size area : {fullArea, compactArea, Size{960, 480}}) {
        const ViewLayout hud = layout(state, area);
        const auto notice = hud.element("tableLinkNotice");
        const auto banner = hud.element("calloutBanner");
        const auto dock = hud.element("bottomDock");
        ASSERT_TRUE(notice && banner && dock) << area.width;
        EXPECT_LT(banner->frame.maxY(), notice->frame.minY());
        EXPECT_LT(notice->frame.maxY(), dock->frame.minY());
        // The notice stays inside the 22-point right margin.
        EXPECT_LE(notice->frame.maxX(), area.width - 22);
        std::string shown;
        for (const std::string& line : contentInside(hud, "tableLinkNotice", ElementKind::text)) {
            shown += line;
        }
        EXPECT_EQ(shown, words);
    }

    // Turned for the seat across the table the banner and dock are; the line is not.
    state.tabletopFlip = true;
    state.activePlayerIndex = 1;
    const ViewLayout flipped = layout(state);
    const auto notice = flipped.element("tableLinkNotice");
    ASSERT_TRUE(notice.has_value());
    EXPECT_DOUBLE_EQ(notice->rotation, 0);
    EXPECT_DOUBLE_EQ(flipped.element("bottomDock")->rotation, std::numbers::pi);
}

TEST_F(VollaryHUDViewTest, PressesInsideTheTurnedDockReachItsButtons)
{
    VollaryHUDViewState state = makeState();
    state.tabletopFlip = true;
    state.activePlayerIndex = 1;
    const ViewLayout hud = layout(state);
    const auto primary = hud.element("primaryAction");
    const auto option = hud.element("option.1");
    ASSERT_TRUE(primary && option);
    EXPECT_DOUBLE_EQ(primary->rotation, std::numbers::pi);
    // Turned upside down, the primary button sits left of the options.
    EXPECT_LT(primary->frame.maxX(), option->frame.minX());
    EXPECT_TRUE(hud.activateButton(primary->frame.center()));
    EXPECT_TRUE(hud.activateButton(option->frame.center()));
    // Each press calls its callback once, in press order.
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"onExecuteAction(0)", "onExecuteAction(1)"}));
}

TEST_F(VollaryHUDViewTest, AWinnerBringsTheVictoryCard)
{
    VollaryHUDViewState state = makeState();
    // With a winner and no flip, the card is centred, the banner stays and the dock goes. Flipped
    // for seat 1, the dock returns turned and the banner goes, while the card stays upright.
    state.winnerName = "Player 1 Wins!";
    const ViewLayout normal = layout(state);
    const auto card = normal.element("victoryCard");
    ASSERT_TRUE(card.has_value());
    EXPECT_NEAR(card->frame.center().x, fullArea.width / 2, 0.01);
    EXPECT_NEAR(card->frame.center().y, fullArea.height / 2, 0.01);
    EXPECT_DOUBLE_EQ(card->rotation, 0);
    EXPECT_TRUE(normal.element("calloutBanner").has_value());
    EXPECT_FALSE(normal.element("bottomDock").has_value());
    const auto texts = contentInside(normal, "victoryCard", ElementKind::text);
    EXPECT_EQ(texts, (std::vector<std::string>{"VICTORY!", "Player 1 Wins!",
                                               "Rematch (Turn by Turn)", "Next Vollary Realm"}));

    state.tabletopFlip = true;
    state.activePlayerIndex = 1;
    const ViewLayout flipped = layout(state);
    const auto dock = flipped.element("bottomDock");
    ASSERT_TRUE(dock.has_value());
    EXPECT_DOUBLE_EQ(dock->rotation, std::numbers::pi);
    EXPECT_FALSE(flipped.element("calloutBanner").has_value());
    ASSERT_TRUE(flipped.element("victoryCard").has_value());
    EXPECT_DOUBLE_EQ(flipped.element("victoryCard")->rotation, 0);
}

TEST_F(VollaryHUDViewTest, VictoryButtonsUseTheSnapshotsLanguage)
{
    VollaryHUDViewState state = makeState(VollaryLanguage::hindi);
    // The buttons take the snapshot's language, while the card's heading stays "VICTORY!".
    state.winnerName = "जीत";
    const ViewLayout hud = layout(state);
    EXPECT_EQ(contentInside(hud, "rematch", ElementKind::text),
              std::vector<std::string>{"फिर से खेलें"});
    EXPECT_EQ(contentInside(hud, "nextRealm", ElementKind::text),
              std::vector<std::string>{"अगला लोक"});
    EXPECT_EQ(contentInside(hud, "victoryCard", ElementKind::text).front(), "VICTORY!");
}

TEST_F(VollaryHUDViewTest, MarksTheSeatToMoveByBadgeIDAndTakesTheAccentByPosition)
{
    // Badge ids 1 and 2 sit at positions 0 and 1. Index 1 marks the badge whose id is 1 with the
    // turn label, but the accent comes from position 1, the badge with id 2: (0.9, 0.1, 0.3).
    VollaryHUDViewState state = makeState(VollaryLanguage::spanish);
    state.players = {badge(1, {0.2f, 0.4f, 0.6f}), badge(2, {0.9f, 0.1f, 0.3f})};
    state.activePlayerIndex = 1;
    const ViewLayout hud = layout(state);
    EXPECT_EQ(contentInside(hud, "seatBadge.1", ElementKind::text),
              (std::vector<std::string>{"Seat 1", "Stat 1 · TU TURNO"}));
    EXPECT_EQ(contentInside(hud, "seatBadge.2", ElementKind::text),
              (std::vector<std::string>{"Seat 2", "Stat 2"}));
    const platform::ui::Color accent = VollaryHUDView(state, {}).activeAccent();
    EXPECT_FLOAT_EQ(static_cast<float>(accent.red), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(accent.green), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(accent.blue), 0.3f);
    EXPECT_DOUBLE_EQ(accent.alpha, 1);
}

TEST_F(VollaryHUDViewTest, ASeatNotPlayedHereIsNotToldItIsItsTurn)
{
    VollaryHUDViewState state = makeState();
    state.players = {badge(1, {0.2f, 0.4f, 0.6f}), badge(2, {0.9f, 0.1f, 0.3f})};
    state.activePlayerIndex = 1;
    // When the seat is played elsewhere, the turn label goes, but the accent still follows the
    // seat to move.
    state.activeSeatPlaysHere = false;
    const ViewLayout hud = layout(state);
    EXPECT_EQ(contentInside(hud, "seatBadge.2", ElementKind::text),
              (std::vector<std::string>{"Seat 2", "Stat 2"}));
    EXPECT_FLOAT_EQ(static_cast<float>(VollaryHUDView(state, {}).activeAccent().red), 0.9f)
        << "the seat to move keeps its accent";
}

TEST_F(VollaryHUDViewTest, OnceTheMatchIsWonNoSeatIsToldItIsItsTurn)
{
    VollaryHUDViewState state = makeState();
    state.players = {badge(0, {0.2f, 0.4f, 0.6f}), badge(1, {0.9f, 0.1f, 0.3f})};
    state.activePlayerIndex = 0;
    state.activeSeatPlaysHere = true;
    EXPECT_EQ(contentInside(layout(state), "seatBadge.0", ElementKind::text),
              (std::vector<std::string>{"Seat 0", "Stat 0 · YOUR TURN"}));
    // A winner removes the turn label even for a seat that plays here.
    state.winnerName = "Seat 0 Claims Victory!";
    EXPECT_EQ(contentInside(layout(state), "seatBadge.0", ElementKind::text),
              (std::vector<std::string>{"Seat 0", "Stat 0"}));
}

TEST_F(VollaryHUDViewTest, AnActiveIndexOutsideTheBadgesGivesAmberAndMarksNoSeat)
{
    VollaryHUDViewState state = makeState();
    // Both indices lie outside the badge list: one past its end and one negative.
    for (const std::int64_t index : {std::int64_t{5}, std::int64_t{-1}}) {
        state.activePlayerIndex = index;
        EXPECT_EQ(VollaryHUDView(state, {}).activeAccent(),
                  platform::ui::Color::srgb(0.96, 0.78, 0.26));
        const ViewLayout hud = layout(state);
        for (const std::string& stat : contentInside(hud, "seatBadges", ElementKind::text)) {
            EXPECT_EQ(stat.find("YOUR TURN"), std::string::npos) << stat;
        }
    }
}

TEST_F(VollaryHUDViewTest, ShowsTheDieFaceAndTheSpeakerOfTheSnapshot)
{
    VollaryHUDViewState state = makeState();
    // Faces 1 to 6 map to "die.face.N.fill". Even faces are muted, so both speaker symbols are
    // seen.
    for (std::int64_t face = 1; face <= 6; ++face) {
        state.dieFace = face;
        state.muted = face % 2 == 0;
        const ViewLayout hud = layout(state);
        EXPECT_EQ(contentInside(hud, "primaryAction", ElementKind::symbol),
                  std::vector<std::string>{"die.face." + std::to_string(face) + ".fill"});
        EXPECT_EQ(
            contentInside(hud, "iconButton.Sound", ElementKind::symbol),
            std::vector<std::string>{state.muted ? "speaker.slash.fill" : "speaker.wave.2.fill"});
    }
}

TEST_F(VollaryHUDViewTest, ListsOptionsOnlyWhenThereAreAny)
{
    VollaryHUDViewState state = makeState();
    state.tacticalButtons.clear();
    EXPECT_FALSE(layout(state).element("optionsRow").has_value());
    state.tacticalButtons = options(2);
    EXPECT_EQ(tagsWithPrefix(layout(state), "option."),
              (std::vector<std::string>{"option.1", "option.2"}));
}

TEST_F(VollaryHUDViewTest, EveryButtonCallsItsOneCallback)
{
    // The mode is set before the snapshot, so the state shows versus-computer pills 0 and 1 with
    // options 1 and 2 enabled.
    m_world.configureMode(TestWorld::versusComputerMode, std::nullopt);
    const VollaryHUDViewState state = makeState();
    const ViewLayout hud = layout(state);
    const std::pair<const char*, const char*> presses[] = {
        {"modePill.0", "onSelectMode(0)"},    {"modePill.1", "onSelectMode(1)"},
        {"iconButton.Flip", "onToggleFlip"},  {"iconButton.Lens", "onCycleLens"},
        {"iconButton.Cam", "onCycleCamera"},  {"iconButton.Tilt", "onToggleSimulcam"},
        {"iconButton.Realm", "onCycleRealm"}, {"iconButton.Mode", "onOpenModeSheet"},
        {"iconButton.Sound", "onToggleMute"}, {"option.1", "onExecuteAction(1)"},
        {"option.2", "onExecuteAction(2)"},   {"primaryAction", "onExecuteAction(0)"},
    };
    for (const auto& [tag, call] : presses) {
        m_log.calls.clear();
        EXPECT_TRUE(press(hud, tag)) << tag;
        EXPECT_EQ(m_log.calls, std::vector<std::string>{call}) << tag;
    }
}

TEST_F(VollaryHUDViewTest, DisabledButtonsCallNothing)
{
    VollaryHUDViewState state = makeState();
    // Only canPrimary is forced off. option.3 is disabled by the world itself, while option.1
    // stays enabled.
    state.canPrimary = false;
    const ViewLayout hud = layout(state);
    const auto option = hud.element("option.3");
    const auto primary = hud.element("primaryAction");
    ASSERT_TRUE(option && primary);
    EXPECT_TRUE(option->isButton);
    EXPECT_FALSE(option->isEnabled);
    EXPECT_FALSE(primary->isEnabled);
    EXPECT_TRUE(hud.element("option.1")->isEnabled);
    EXPECT_FALSE(press(hud, "option.3"));
    EXPECT_FALSE(press(hud, "primaryAction"));
    EXPECT_TRUE(m_log.calls.empty());
}

TEST_F(VollaryHUDViewTest, ADisabledOptionIsDrawnDisabledEvenWhereItIsMarkedTheBest)
{
    // The computer's best move is marked while nobody here may play it.
    VollaryHUDViewState state = makeState();
    // Fields are id, title, hint, enabled and marked best. Option 2 is marked best but disabled;
    // option 4 is both enabled and marked.
    state.tacticalButtons = {{1, "Move 1", "hint", true, false},
                             {2, "Move 2", "hint", false, true},
                             {3, "Move 3", "hint", false, false},
                             {4, "Move 4", "hint", true, true}};
    const VollaryHUDView view(state, {});
    const ViewLayout hud(view.body(), fullArea);
    // The view is drawn over black at scale 1, so the point frames are also pixel coordinates.
    const auto image = platform::ui::renderToImage(
        platform::ui::depthStack(
            {platform::ui::shape(platform::ui::Shape::rectangle(), platform::ui::Colors::black),
             view.body()}),
        fullArea, 1);
    ASSERT_TRUE(image.has_value());
    struct Ink {
        int yellowPixels = 0;
        int brightest = 0;
    };
    const auto inkOf = [&](const std::string& tag) {
        const auto frame = hud.element(tag)->frame;
        const auto pixels = image->pixels();
        Ink ink;
        for (auto y = std::size_t(frame.minY()); y < std::size_t(frame.maxY()); ++y) {
            for (auto x = std::size_t(frame.minX()); x < std::size_t(frame.maxX()); ++x) {
                // Bytes blue, green, red, alpha.
                const std::uint8_t* pixel = &pixels[y * image->bytesPerRow() + x * 4];
                // A pixel counts as yellow when red is above 180, green above 150 and blue below
                // 90. brightest keeps the largest red or green byte seen in the frame.
                ink.yellowPixels += pixel[2] > 180 && pixel[1] > 150 && pixel[0] < 90 ? 1 : 0;
                ink.brightest = std::max({ink.brightest, int(pixel[2]), int(pixel[1])});
            }
        }
        return ink;
    };
    const Ink enabled = inkOf("option.1");
    const Ink markedButDisabled = inkOf("option.2");
    const Ink disabled = inkOf("option.3");
    EXPECT_GT(inkOf("option.4").yellowPixels, 100) << "an enabled best move stays marked";
    EXPECT_EQ(markedButDisabled.yellowPixels, 0);
    // The marked but disabled option must look like a plain disabled one, within 8 levels, and be
    // at least 60 levels darker than an enabled one.
    EXPECT_NEAR(markedButDisabled.brightest, disabled.brightest, 8);
    EXPECT_LT(markedButDisabled.brightest, enabled.brightest - 60);
    EXPECT_FALSE(hud.element("option.2")->isEnabled);
}

TEST_F(VollaryHUDViewTest, VictoryButtonsRematchInModeZeroOrLeaveTheModeToTheirCallback)
{
    m_world.configureMode(TestWorld::passAndPlayMode, std::nullopt);
    VollaryHUDViewState state = makeState();
    state.winnerName = "Player 2 Wins!";
    const ViewLayout hud = layout(state);
    // Rematch selects mode 0. The next-realm button leaves the choice of mode to its own callback.
    EXPECT_TRUE(press(hud, "rematch"));
    EXPECT_TRUE(press(hud, "nextRealm"));
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"onSelectMode(0)", "onNextRealmRematch"}));
}

TEST_F(VollaryHUDViewTest, AnEmptiedCallbackMakesItsButtonInert)
{
    VollaryHUDCallbacks callbacks;
    // Pressing a button whose closure is null must not throw.
    callbacks.onToggleFlip = nullptr;
    callbacks.onExecuteAction = nullptr;
    const ViewLayout hud(VollaryHUDView(makeState(), callbacks).body(), fullArea);
    EXPECT_NO_THROW(press(hud, "iconButton.Flip"));
    EXPECT_NO_THROW(press(hud, "primaryAction"));
}

TEST_F(VollaryHUDViewTest, TheSameSnapshotGivesTheSamePicture)
{
    ASSERT_TRUE(m_world.executeAction(0));
    const VollaryHUDViewState state = makeState(VollaryLanguage::portuguese);
    const auto first =
        platform::ui::renderToImage(VollaryHUDView(state, {}).body(), compactArea, 1);
    // The same snapshot with different callbacks must render identical pixels, so the callbacks
    // never change the drawing.
    const auto second = platform::ui::renderToImage(VollaryHUDView(state, m_log.callbacks()).body(),
                                                    compactArea, 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(std::ranges::equal(first->pixels(), second->pixels()));
}

} // namespace
