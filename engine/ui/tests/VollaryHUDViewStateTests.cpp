/*
 * Builds VollaryHUDViewState snapshots from TestWorld or ScriptedHUDWorld and checks each field
 * the constructor derives. The checks cover copied readings, host settings passed through, when
 * the dock takes presses, the title fallback, lens badge formatting, the pill limit, the die-face
 * clamp and the share-play mark on the subline. The constructor takes a world, a language and a
 * settings struct filled with designated initializers. The result is a value that later world
 * actions don't touch, and == compares everything shown.
 */
#include "engine/session/VollaryHUDViewState.h"

#include "ScriptedHUDWorld.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace {

static_assert(std::is_copy_constructible_v<VollaryHUDViewState>);
static_assert(std::is_copy_assignable_v<VollaryHUDViewState>);
// Built whole from a world, never half-filled.
static_assert(!std::is_default_constructible_v<VollaryHUDViewState>);

// English with share play off, unless a test asks otherwise.
VollaryHUDViewState snapshot(const VollaryPlayableGameWorld& world,
                             VollaryLanguage language = VollaryLanguage::english,
                             bool sharePlayActive = false)
{
    return VollaryHUDViewState(world, language, {.sharePlayActive = sharePlayActive});
}

TEST(VollaryHUDViewState, CopiesEveryReadingOfTheTestWorld)
{
    TestWorld world;
    // The default world is versus-computer mode, so after one action the seat to move is index 1,
    // the computer's.
    ASSERT_TRUE(world.executeAction(0));
    const std::uint64_t rngBefore = world.rngState();
    const std::int64_t cuesBefore = world.soundCueCounter();

    // sharePlayActive is not given here, so the test expects it to read false.
    const VollaryHUDViewState state(world, VollaryLanguage::spanish,
                                    {.tabletopFlip = true, .muted = true});

    EXPECT_EQ(state.gameTitle, "Mesa de Prueba");
    EXPECT_EQ(state.language, VollaryLanguage::spanish);
    EXPECT_FALSE(state.sharePlayActive);
    EXPECT_TRUE(state.tabletopFlip);
    EXPECT_EQ(state.lensBadge, "35mm f/2.2");
    ASSERT_EQ(state.modePills.size(), 2u);
    EXPECT_EQ(state.modePills[0].id, TestWorld::versusComputerMode);
    EXPECT_EQ(state.modePills[0].title, "vs CPU");
    EXPECT_TRUE(state.modePills[0].active);
    EXPECT_EQ(state.modePills[1].id, TestWorld::passAndPlayMode);
    EXPECT_EQ(state.modePills[1].title, "Pass & Play");
    EXPECT_FALSE(state.modePills[1].active);
    EXPECT_EQ(state.players, world.playerBadges());
    EXPECT_EQ(state.activePlayerIndex, 1);
    EXPECT_EQ(state.bannerHeadline, world.bannerHeadline());
    EXPECT_EQ(state.bannerSubline, "Player 2's Turn");
    EXPECT_EQ(state.leftHeadline, "Action 1 of 6");
    EXPECT_EQ(state.leftSubline, "Daylight Test Realm");
    // The computer's seat is to move: its options and the primary action take no press here.
    ASSERT_EQ(state.tacticalButtons.size(), world.tacticalButtons().size());
    for (std::size_t index = 0; index < state.tacticalButtons.size(); ++index) {
        // Each expected button is the world's own button with only isEnabled forced to false.
        VollaryTacticalButton shown = world.tacticalButtons()[index];
        shown.isEnabled = false;
        EXPECT_EQ(state.tacticalButtons[index], shown);
    }
    EXPECT_EQ(state.primaryTitle, "Roll the Die");
    EXPECT_EQ(state.primarySubtitle, "Player 2 to move");
    EXPECT_FALSE(state.canPrimary);
    EXPECT_FALSE(state.activeSeatPlaysHere);
    EXPECT_EQ(state.dieFace, world.lastDieFaceDisplay());
    EXPECT_FALSE(state.winnerName.has_value());
    EXPECT_TRUE(state.muted);
    EXPECT_FALSE(state.simulcam);

    // Reading the world changed nothing in it.
    EXPECT_EQ(world.rngState(), rngBefore);
    EXPECT_EQ(world.soundCueCounter(), cuesBefore);
}

TEST(VollaryHUDViewState, TheDockTakesPressesOnlyForAHumanSeatPlayedAtThisTable)
{
    // An empty ownSeat means no share play, so the table plays every seat. actionsFirst decides
    // which seat is to move.
    struct Case {
        std::int64_t mode;
        std::optional<std::int64_t> ownSeat;
        int actionsFirst;
        bool playsHere;
    };
    // For example, pass and play with own seat 0 after one action has seat 1 to move, which is
    // played elsewhere, so the dock is off. Versus computer after one action is off even with no
    // share play, because the computer moves.
    const Case cases[] = {
        {TestWorld::passAndPlayMode, std::nullopt, 0, true},
        {TestWorld::passAndPlayMode, std::nullopt, 1, true},
        {TestWorld::passAndPlayMode, 0, 0, true},
        {TestWorld::passAndPlayMode, 0, 1, false},
        {TestWorld::passAndPlayMode, 1, 0, false},
        {TestWorld::passAndPlayMode, 1, 1, true},
        {TestWorld::versusComputerMode, std::nullopt, 0, true},
        {TestWorld::versusComputerMode, std::nullopt, 1, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << each.mode << ", own seat " << each.ownSeat.value_or(-1)
                     << ", after " << each.actionsFirst);
        TestWorld world(each.mode);
        for (int action = 0; action < each.actionsFirst; ++action) {
            ASSERT_TRUE(world.executeAction(0));
        }
        const VollaryHUDViewState state(
            world, VollaryLanguage::english,
            {.sharePlayActive = each.ownSeat.has_value(), .ownSeatIndex = each.ownSeat});
        EXPECT_EQ(state.activeSeatPlaysHere, each.playsHere);
        // canPrimary requires both the seat playing here and the world allowing the primary
        // action.
        EXPECT_EQ(state.canPrimary, each.playsHere && world.canExecutePrimaryAction());
        for (const VollaryTacticalButton& button : state.tacticalButtons) {
            // An enabled button is only allowed when the seat to move plays here.
            EXPECT_TRUE(!button.isEnabled || each.playsHere) << button.id;
        }
    }
}

TEST(VollaryHUDViewState, PassesTheHostSettingsThrough)
{
    const TestWorld world;
    // bits walks all 16 combinations of the four flags. For example, bits = 6 turns flip and mute
    // on and leaves share play and simulcam off.
    for (int bits = 0; bits < 16; ++bits) {
        const bool sharePlay = bits & 1, flip = bits & 2, muted = bits & 4, simulcam = bits & 8;
        const VollaryHUDViewState state(world, VollaryLanguage::hindi,
                                        {.sharePlayActive = sharePlay,
                                         .tabletopFlip = flip,
                                         .muted = muted,
                                         .simulcam = simulcam});
        EXPECT_EQ(state.sharePlayActive, sharePlay);
        EXPECT_EQ(state.tabletopFlip, flip);
        EXPECT_EQ(state.muted, muted);
        EXPECT_EQ(state.simulcam, simulcam);
        EXPECT_EQ(state.language, VollaryLanguage::hindi);
    }
}

TEST(VollaryHUDViewState, KeepsItsCopiesWhenTheWorldMovesOn)
{
    TestWorld world(TestWorld::passAndPlayMode);
    const VollaryHUDViewState before = snapshot(world);
    for (std::int64_t action = 0; action < TestWorld::actionsPerMatch; ++action) {
        ASSERT_TRUE(world.executeAction(0));
    }

    // These values were taken at the start of the match and keep them after the world has
    // finished.
    EXPECT_EQ(before.leftHeadline, "Action 0 of 6");
    EXPECT_FALSE(before.winnerName.has_value());
    EXPECT_EQ(before.tacticalButtons.size(), 3u);

    const VollaryHUDViewState after = snapshot(world);
    EXPECT_EQ(after.winnerName, world.winnerHeadlineName());
    // A finished match offers no tactical buttons.
    EXPECT_TRUE(after.tacticalButtons.empty());
    EXPECT_EQ(after.primaryTitle, "Match Over");
}

TEST(VollaryHUDViewState, SnapshotsAreEqualExactlyWhenTheyShowTheSame)
{
    // The host publishes a refreshed snapshot only when it differs from the one shown.
    TestWorld world(TestWorld::passAndPlayMode);
    const VollaryHUDViewState shown = snapshot(world);
    // Two snapshots of an unchanged world compare equal. Changing any one of language, share play,
    // mute, the link notice or the world's state makes them differ.
    EXPECT_EQ(snapshot(world), shown);
    EXPECT_NE(snapshot(world, VollaryLanguage::spanish), shown);
    EXPECT_NE(snapshot(world, VollaryLanguage::english, true), shown);
    EXPECT_NE(VollaryHUDViewState(world, VollaryLanguage::english, {.muted = true}), shown);
    EXPECT_NE(VollaryHUDViewState(world, VollaryLanguage::english,
                                  {.tableLinkNotice = "The partner left the table."}),
              shown);
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_NE(snapshot(world), shown);
}

TEST(VollaryHUDViewState, TitleFallsBackToEnglishThenToTheFixedTitle)
{
    ScriptedHUDWorld world;
    // The base world has a Hindi title, so it is used directly.
    EXPECT_EQ(snapshot(world, VollaryLanguage::hindi).gameTitle, "परीक्षण मेज़");

    world.scriptedTitles = {{VollaryLanguage::english, "English Only"}};
    // With no Hindi entry, the English one is taken.
    EXPECT_EQ(snapshot(world, VollaryLanguage::hindi).gameTitle, "English Only");

    world.scriptedTitles = {{VollaryLanguage::spanish, "Solo Español"}};
    EXPECT_EQ(snapshot(world, VollaryLanguage::spanish).gameTitle, "Solo Español");
    // With neither the requested language nor English present, the fixed title is used.
    EXPECT_EQ(snapshot(world, VollaryLanguage::portuguese).gameTitle, "TALLOWICK VOLLARY");

    world.scriptedTitles = std::map<VollaryLanguage, std::string>{};
    // An empty map also falls back to the fixed title.
    EXPECT_EQ(snapshot(world).gameTitle, "TALLOWICK VOLLARY");
}

TEST(VollaryHUDViewState, FormatsTheLensBadgeLikePrintfWithAFullStop)
{
    struct Case {
        float focalLengthMm;
        float fStop;
        const char* badge;
    };
    // The focal length is printed with no decimals and the f-stop with one. For example, 50.6
    // becomes "51mm" and 16 becomes "f/16.0".
    const Case cases[] = {
        {35, 2.8f, "35mm f/2.8"},
        {85, 1.4f, "85mm f/1.4"},
        {50.6f, 16, "51mm f/16.0"},
        // Exact halves round to even, as printf does: 24.5 and 2.25 are exact in binary.
        {24.5f, 2.25f, "24mm f/2.2"},
        {25.5f, 2.75f, "26mm f/2.8"},
        {0, 0, "0mm f/0.0"},
    };
    ScriptedHUDWorld world;
    for (const Case& lens : cases) {
        // The test starts from base's pose, so only the two lens fields differ from the world's
        // camera.
        VollaryCameraPose camera = world.base.activeCamera();
        camera.focalLengthMm = lens.focalLengthMm;
        camera.fStop = lens.fStop;
        world.scriptedCamera = camera;
        EXPECT_EQ(snapshot(world).lensBadge, lens.badge) << lens.focalLengthMm << " " << lens.fStop;
    }
}

TEST(VollaryHUDViewState, GivesAtMostThreePillsMarkedByPresetID)
{
    ScriptedHUDWorld world;
    world.scriptedPresets = std::vector<VollaryModePreset>{{0, "A", "Mode A", ""},
                                                           {1, "B", "Mode B", ""},
                                                           {2, "C", "Mode C", ""},
                                                           {3, "D", "Mode D", ""}};
    // Only three pills are kept, and the preset with id 3 is the fourth, so no pill is marked
    // active.
    world.scriptedActiveModeIndex = 3;
    auto pills = snapshot(world).modePills;
    ASSERT_EQ(pills.size(), 3u);
    for (const HUDModePill& pill : pills) {
        EXPECT_FALSE(pill.active) << pill.title;
    }

    // Ids that differ from positions: the pill whose id is the active mode is marked.
    world.scriptedPresets =
        std::vector<VollaryModePreset>{{7, "Seven", "", ""}, {2, "Two", "", ""}};
    world.scriptedActiveModeIndex = 2;
    pills = snapshot(world).modePills;
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0].id, 7);
    EXPECT_FALSE(pills[0].active);
    EXPECT_EQ(pills[1].title, "Two");
    EXPECT_TRUE(pills[1].active);

    world.scriptedPresets = std::vector<VollaryModePreset>{};
    // No presets give no pills.
    EXPECT_TRUE(snapshot(world).modePills.empty());
}

TEST(VollaryHUDViewState, LimitsTheDieFaceToOneToSix)
{
    // Pairs of a scripted face and the expected face. Values outside 1 to 6, including the int64
    // extremes, clamp to the nearer bound.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 1}, {9, 6}, {-4, 1}, {1, 1}, {3, 3}, {6, 6}, {INT64_MIN, 1}, {INT64_MAX, 6}};
    ScriptedHUDWorld world;
    for (const auto& [shown, expected] : cases) {
        world.scriptedDieFace = shown;
        EXPECT_EQ(snapshot(world).dieFace, expected) << shown;
    }
}

TEST(VollaryHUDViewState, MarksASharePlaySessionOnTheStatusSubline)
{
    ScriptedHUDWorld world;
    EXPECT_EQ(snapshot(world, VollaryLanguage::english, true).leftSubline,
              "Daylight Test Realm · Table Link Live");
    world.scriptedStatusSubline = "";
    EXPECT_EQ(snapshot(world, VollaryLanguage::english, true).leftSubline, " · Table Link Live");
    EXPECT_EQ(snapshot(world, VollaryLanguage::english, false).leftSubline, "");
}

} // namespace
