/*
 * Checks that the six music intensity states keep their declared order and camel-case raw values.
 * Each state must encode to a JSON string holding its raw value and decode back to itself.
 * Decoding text that names no state reports corrupted data, and decoding a number reports a type
 * mismatch.
 */
#include "TallowickCreatorStudio/Music/TeskMusicIntensityStateV950.h"
#include "platform/json/Json.h"

#include "RawValueRoundTrip.h"

#include <gtest/gtest.h>

using platform::json::DecodingError;
using platform::json::DecodingErrorKind;
using State = TeskMusicIntensityStateV950;

TEST(TeskMusicIntensityStateV950, ListsItsCasesInOrderWithTheirRawValues)
{
    const RawValueTable<State, std::string_view> table{
        {
            {State::ambientExploration, "ambientExploration"},
            {State::coastalSerene, "coastalSerene"},
            {State::tensionPulse, "tensionPulse"},
            {State::combatDrive, "combatDrive"},
            {State::heroicBossBrass, "heroicBossBrass"},
            {State::victoryResolve, "victoryResolve"},
        },
        {"CombatDrive", "combatDrive ", ""},
    };
    expectRawValueRoundTrip(
        table, allMusicIntensityStates, [](State state) { return rawValue(state); },
        musicIntensityStateFromRawValue);
    // Each state goes through JSON both ways. The encoded value must equal a JSON string of
    // exactly the table's text, and decoding that value must give back the same state.
    for (const auto& [state, text] : table.cases) {
        EXPECT_EQ(toJSON(state), platform::json::Value(text));
        EXPECT_EQ(musicIntensityStateFromJSON(toJSON(state)), state);
    }
}

TEST(TeskMusicIntensityStateV950, AnyOtherTextIsNoState)
{
    // The differently capitalised name is well-formed JSON text that names no case, so the error
    // kind is dataCorrupted rather than typeMismatch.
    try {
        musicIntensityStateFromJSON("CombatDrive");
        FAIL() << "decoded an unknown raw value";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingErrorKind::dataCorrupted);
    }
    // A number is the wrong JSON type for a state, so decoding fails with typeMismatch before any
    // text is compared.
    try {
        musicIntensityStateFromJSON(3);
        FAIL() << "decoded a number";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingErrorKind::typeMismatch);
    }
}
