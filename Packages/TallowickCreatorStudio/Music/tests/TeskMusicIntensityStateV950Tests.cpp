#include "TallowickCreatorStudio/Music/TeskMusicIntensityStateV950.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using platform::json::DecodingError;
using platform::json::DecodingErrorKind;
using State = TeskMusicIntensityStateV950;

TEST(TeskMusicIntensityStateV950, ListsItsCasesInOrderWithTheirRawValues)
{
    const std::pair<State, std::string_view> expected[] = {
        {State::ambientExploration, "ambientExploration"},
        {State::coastalSerene, "coastalSerene"},
        {State::tensionPulse, "tensionPulse"},
        {State::combatDrive, "combatDrive"},
        {State::heroicBossBrass, "heroicBossBrass"},
        {State::victoryResolve, "victoryResolve"},
    };
    ASSERT_EQ(allMusicIntensityStates.size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(allMusicIntensityStates[index], expected[index].first);
        EXPECT_EQ(rawValue(expected[index].first), expected[index].second);
        EXPECT_EQ(musicIntensityStateFromRawValue(expected[index].second), expected[index].first);
        EXPECT_EQ(toJSON(expected[index].first), platform::json::Value(expected[index].second));
        EXPECT_EQ(musicIntensityStateFromJSON(toJSON(expected[index].first)),
                  expected[index].first);
    }
}

TEST(TeskMusicIntensityStateV950, AnyOtherTextIsNoState)
{
    EXPECT_EQ(musicIntensityStateFromRawValue("CombatDrive"), std::nullopt);
    EXPECT_EQ(musicIntensityStateFromRawValue("combatDrive "), std::nullopt);
    EXPECT_EQ(musicIntensityStateFromRawValue(""), std::nullopt);

    try {
        musicIntensityStateFromJSON("CombatDrive");
        FAIL() << "decoded an unknown raw value";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingErrorKind::dataCorrupted);
    }
    try {
        musicIntensityStateFromJSON(3);
        FAIL() << "decoded a number";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingErrorKind::typeMismatch);
    }
}
