/*
 * Maps intensity states to and from their case-name strings and JSON. rawValues is indexed by each
 * enumerator's underlying value, so its order must follow the enum's. Decoding compares the text
 * with each raw value in turn.
 */
#include "TallowickCreatorStudio/Music/TeskMusicIntensityStateV950.h"
#include "platform/json/Json.h"

#include <string>

namespace {

constexpr std::array<std::string_view, 6> rawValues{
    "ambientExploration", "coastalSerene",   "tensionPulse",
    "combatDrive",        "heroicBossBrass", "victoryResolve",
};

} // namespace

std::string_view rawValue(TeskMusicIntensityStateV950 state)
{
    return rawValues[static_cast<std::size_t>(state)];
}

std::optional<TeskMusicIntensityStateV950> musicIntensityStateFromRawValue(std::string_view text)
{
    for (const TeskMusicIntensityStateV950 state : allMusicIntensityStates) {
        if (rawValue(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

platform::json::Value toJSON(TeskMusicIntensityStateV950 state)
{
    // The JSON form is a plain string of the case name, such as "combatDrive".
    return std::string(rawValue(state));
}

TeskMusicIntensityStateV950 musicIntensityStateFromJSON(const platform::json::Value& value)
{
    // A non-string value is rejected here, before any lookup.
    const auto text = platform::json::as<std::string>(value);
    if (const auto state = musicIntensityStateFromRawValue(text)) {
        return *state;
    }
    // Matching is exact and case-sensitive, so "CombatDrive" or " combatDrive" ends up here as
    // dataCorrupted. The message carries the offending text.
    throw platform::json::DecodingError(platform::json::DecodingErrorKind::dataCorrupted, "",
                                        "Cannot initialize TeskMusicIntensityStateV950 from "
                                        "invalid String value " +
                                            text);
}
