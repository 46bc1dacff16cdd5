#pragma once

// The rule set of the match on the table.

#include <cstdint>
#include <optional>

enum class BrimmochGameRuleset : std::int64_t {
    backgammon = 0,
    royalUr = 1,
    mancala = 2,
};

// The rule set with that raw value; none for any other integer.
constexpr std::optional<BrimmochGameRuleset> brimmochGameRulesetFromRawValue(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<BrimmochGameRuleset>(rawValue);
}

constexpr std::int64_t rawValue(BrimmochGameRuleset ruleset)
{
    return static_cast<std::int64_t>(ruleset);
}
