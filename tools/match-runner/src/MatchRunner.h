#pragma once

// Plays complete board-game matches headless through the world's action entry alone, stepping
// it in 1/60 s frames while the dice fly, and sums them up as one comparable JSON line. Each
// seat either plays the best-ranked option (action 0) or a uniformly random one drawn from the
// runner's own generator, so the world's dice are never touched by the choice.

#include "platform/core/ProgressLine.h"

#include "app/BrimmochTarvelWorld.h"

#include "tools/CommandLine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class SeatStrategy { best, random };

struct MatchRunnerOptions {
    BrimmochGameRuleset game = BrimmochGameRuleset::backgammon;
    std::int64_t matches = 100;
    std::uint64_t seed = 1;
    std::array<SeatStrategy, 2> seats{SeatStrategy::best, SeatStrategy::random};
};

struct MatchRunnerSummary {
    std::int64_t games = 0;
    std::array<std::int64_t, 2> wins{0, 0};
    // Matches that reached the action limit without a winner.
    std::int64_t unfinished = 0;
    double meanActions = 0;
    std::int64_t maxActions = 0;
    // Chains every match's final-state digest in match order.
    std::uint64_t digest = 0;
};

// Accepted actions after which a match counts as unfinished; far beyond any real match.
inline constexpr std::int64_t matchActionLimit = 100000;

// The options of a command line (without the program name), or the usage in output for
// --help, or one line in errors saying why the command line is wrong.
commandline::ReadOptions<MatchRunnerOptions>
parseMatchRunnerOptions(std::span<const std::string_view> arguments, std::ostream& output,
                        std::ostream& errors);

MatchRunnerSummary runMatches(const MatchRunnerOptions& options,
                              platform::ProgressLine* progress = nullptr);

// One line of compact JSON: the game, seed and seats, then the summary's figures.
std::string matchRunnerReport(const MatchRunnerOptions& options, const MatchRunnerSummary& summary);

// A 64-bit FNV-1a digest of everything a finished match leaves on the table.
std::uint64_t finalStateDigest(const BrimmochTarvelWorld& world);
