/*
 * Checks that the match runner's command line accepts every option, including hexadecimal seeds
 * and the names kalah and ur, and refuses wrong ones with a message. It also checks that runs of
 * each game repeat exactly for a seed, that their counts add up, and that the report decodes as
 * JSON with the expected fields.
 */
#include "MatchRunner.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// Holds either the parsed options or the text written to errors; parse fills error only when there
// are no options.
struct Parsed {
    std::optional<MatchRunnerOptions> options;
    std::string error;
};

// Runs the parser with throwaway streams; any outcome other than run, help included, yields no
// options.
Parsed parse(std::vector<std::string_view> arguments)
{
    std::ostringstream output;
    std::ostringstream errors;
    const auto read = parseMatchRunnerOptions(arguments, output, errors);
    if (read.reading != commandline::Reading::run) {
        return {std::nullopt, errors.str()};
    }
    return {read.options, {}};
}

} // namespace

TEST(MatchRunner, ParsesEveryOption)
{
    // kalah selects the mancala ruleset, and the seed reads hexadecimal: 0xFF becomes 255.
    const Parsed parsed = parse({"--game", "kalah", "--matches", "12", "--seed", "0xFF", "--seat0",
                                 "random", "--seat1", "best"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->game, BrimmochGameRuleset::mancala);
    EXPECT_EQ(parsed.options->matches, 12);
    EXPECT_EQ(parsed.options->seed, 255u);
    EXPECT_EQ(parsed.options->seats[0], SeatStrategy::random);
    EXPECT_EQ(parsed.options->seats[1], SeatStrategy::best);
    EXPECT_EQ(parse({"--game", "ur"}).options->game, BrimmochGameRuleset::royalUr);
    // With no arguments every option keeps its default, so the game is backgammon.
    EXPECT_EQ(parse({}).options->game, BrimmochGameRuleset::backgammon);
}

TEST(MatchRunner, RejectsWrongOptions)
{
    // Covers an unknown game, zero, negative and trailing-garbage counts, a negative seed, a seed
    // one past 2^64-1, an unknown strategy, a seat that does not exist, a missing value, an empty
    // value and a stray operand.
    const std::vector<std::vector<std::string_view>> wrong{
        {"--game", "chess"},  {"--matches", "0"},  {"--matches", "-3"},
        {"--matches", "1x"},  {"--seed", "-1"},    {"--seed", "18446744073709551616"},
        {"--seat0", "smart"}, {"--seat2", "best"}, {"--matches"},
        {"--seed", ""},       {"extra"},
    };
    for (const auto& arguments : wrong) {
        const Parsed parsed = parse(arguments);
        // Each case must both refuse and say why on errors.
        EXPECT_FALSE(parsed.options) << arguments.front();
        EXPECT_FALSE(parsed.error.empty()) << arguments.front();
    }
}

TEST(MatchRunner, RunsAreReproducibleAndSummedUp)
{
    for (const BrimmochGameRuleset game :
         {BrimmochGameRuleset::backgammon, BrimmochGameRuleset::royalUr,
          BrimmochGameRuleset::mancala}) {
        MatchRunnerOptions options;
        options.game = game;
        options.matches = 6;
        options.seed = 9;
        const MatchRunnerSummary first = runMatches(options);
        // The same options twice must give identical digests and wins.
        const MatchRunnerSummary second = runMatches(options);
        EXPECT_EQ(first.digest, second.digest);
        EXPECT_EQ(first.wins, second.wins);
        EXPECT_EQ(first.games, 6);
        // Every game ends as a win for one seat or as unfinished, and none of these six matches
        // may reach the action limit.
        EXPECT_EQ(first.wins[0] + first.wins[1] + first.unfinished, 6);
        EXPECT_EQ(first.unfinished, 0);
        EXPECT_GT(first.meanActions, 0.0);
        // The longest match cannot be shorter than the mean.
        EXPECT_GE(double(first.maxActions), first.meanActions);

        // Another seed must change at least one match, and with it the chained digest.
        options.seed = 10;
        EXPECT_NE(runMatches(options).digest, first.digest);

        const platform::json::Value report =
            platform::json::decode(matchRunnerReport(options, first));
        EXPECT_EQ(report["games"], 6);
        EXPECT_EQ(report["wins"].size(), 2u);
        // The 64-bit digest is written as a 16-character string, not as a JSON number.
        EXPECT_EQ(report["digest"].get<std::string>().size(), 16u);
        EXPECT_TRUE(report.contains("meanActions"));
        EXPECT_TRUE(report.contains("maxActions"));
    }
}
