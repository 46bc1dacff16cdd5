#pragma once

// The intensity states of the adaptive score. Each names its tempo, key and stem balance in the
// music engine; stored and sent as its raw value, the case name.

#include "platform/json/JsonValue.h"

#include <array>
#include <optional>
#include <string_view>

enum class TeskMusicIntensityStateV950 {
    ambientExploration,
    coastalSerene,
    tensionPulse,
    combatDrive,
    heroicBossBrass,
    victoryResolve,
};

inline constexpr std::array<TeskMusicIntensityStateV950, 6> allMusicIntensityStates{
    TeskMusicIntensityStateV950::ambientExploration, TeskMusicIntensityStateV950::coastalSerene,
    TeskMusicIntensityStateV950::tensionPulse,       TeskMusicIntensityStateV950::combatDrive,
    TeskMusicIntensityStateV950::heroicBossBrass,    TeskMusicIntensityStateV950::victoryResolve,
};

std::string_view rawValue(TeskMusicIntensityStateV950 state);
// None for any text that is not exactly one of the raw values.
std::optional<TeskMusicIntensityStateV950> musicIntensityStateFromRawValue(std::string_view text);

platform::json::Value toJSON(TeskMusicIntensityStateV950 state);
// Throws platform::json::DecodingError: typeMismatch for a non-string, dataCorrupted for an
// unknown raw value.
TeskMusicIntensityStateV950 musicIntensityStateFromJSON(const platform::json::Value& value);
