/*
 * Plays complete headless matches of one game and summarises them. parseMatchRunnerOptions turns
 * the command line into MatchRunnerOptions. runMatches then plays the matches in order, each in a
 * fresh world seeded from the run seed and the match index, while one ChoiceGenerator shared
 * across all matches picks the random seats' moves, so every result depends on the matches before
 * it. finalStateDigest hashes each match's final state, the digests are chained into one value,
 * and matchRunnerReport prints the counts and that value as one compact JSON line.
 */
#include "MatchRunner.h"

#include "tools/CommandLine.h"

#include "platform/json/Json.h"

#include <charconv>
#include <fmt/format.h>
#include <limits>

namespace {

// Each step while the dice roll advances the world by one sixtieth of a second.
constexpr float frameSeconds = 1.0f / 60.0f;
// Frames a throw may take; the world settles a stuck throw after eight seconds.
constexpr std::int64_t throwFrameLimit = 60 * 60;

// The runner's own generator (splitmix64), apart from the world's random state.
class ChoiceGenerator {
public:
    explicit ChoiceGenerator(std::uint64_t seed)
        : m_state(seed)
    {
    }

    std::uint64_t next()
    {
        // Each call advances the state by a fixed odd constant and scrambles a copy with shifts
        // and multiplications, so the state itself only ever grows by that constant.
        m_state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, bound), bound ≥ 1, without the bias of a plain remainder.
    std::uint64_t below(std::uint64_t bound)
    {
        // limit is the largest multiple of bound not above the maximum, and values at or above it
        // are drawn again. For bound 3 the maximum is itself a multiple of 3, so only the maximum
        // is redrawn and 0 to limit - 1 splits evenly among the three results.
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                    std::numeric_limits<std::uint64_t>::max() % bound;
        std::uint64_t value = next();
        while (value >= limit) {
            value = next();
        }
        return value % bound;
    }

private:
    std::uint64_t m_state;
};

// Backgammon maps to 0, Ur to 1 and Kalah to 2, which are the mode indices handed to the world.
std::int64_t modeOf(BrimmochGameRuleset game)
{
    switch (game) {
    case BrimmochGameRuleset::royalUr:
        return 1;
    case BrimmochGameRuleset::mancala:
        return 2;
    case BrimmochGameRuleset::backgammon:
        break;
    }
    return 0;
}

// The same names that parseGame accepts and the report prints.
std::string_view nameOf(BrimmochGameRuleset game)
{
    switch (game) {
    case BrimmochGameRuleset::royalUr:
        return "ur";
    case BrimmochGameRuleset::mancala:
        return "kalah";
    case BrimmochGameRuleset::backgammon:
        break;
    }
    return "backgammon";
}

std::string_view nameOf(SeatStrategy strategy)
{
    return strategy == SeatStrategy::best ? "best" : "random";
}

// Seeds that differ in one bit still start unrelated matches; 0 would keep the world's own
// state, so it is never handed over.
std::uint64_t matchSeed(std::uint64_t runSeed, std::int64_t match)
{
    // The match index is multiplied before the xor, so neighbouring indices change many bits of
    // the mixer's start; one generator step then scatters them further.
    ChoiceGenerator mixer(runSeed ^ (std::uint64_t(match) * 0xD1B54A32D192ED03ULL));
    const std::uint64_t seed = mixer.next();
    // A seed of 0 becomes 1.
    return seed != 0 ? seed : 1;
}

class Fnv1a {
public:
    void add(std::uint64_t value)
    {
        for (int byte = 0; byte < 8; ++byte) {
            // Feeds the value's eight bytes, lowest first, into the hash one at a time.
            m_hash ^= (value >> (8 * byte)) & 0xFF;
            m_hash *= 0x100000001B3ULL;
        }
    }
    void add(std::int64_t value) { add(static_cast<std::uint64_t>(value)); }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ULL;
};

struct MatchResult {
    // Empty when the match ended without a winner.
    std::optional<std::int64_t> winner;
    std::int64_t actions = 0;
    std::uint64_t digest = 0;
};

MatchResult playMatch(const MatchRunnerOptions& options, std::int64_t match,
                      ChoiceGenerator& choices)
{
    BrimmochTarvelWorld world(modeOf(options.game), matchSeed(options.seed, match));
    MatchResult result;
    std::int64_t throwFrames = 0;
    // A match also ends on a throw that never settles or an action the world rejects; those leave
    // the winner empty and count as unfinished.
    while (!world.winnerSeatIndex() && result.actions < matchActionLimit) {
        if (world.phase() == BrimmochTarvelWorld::TurnPhase::rollingDice) {
            // A throw that never resolves leaves the match unfinished rather than hanging.
            if (++throwFrames > throwFrameLimit) {
                break;
            }
            world.step(frameSeconds);
            continue;
        }
        throwFrames = 0;
        std::int64_t action = 0;
        const std::size_t choiceCount = world.optionCount();
        // Best seats, and random seats with no options, pass action 0; a random seat otherwise
        // passes a 1-based choice from 1 to choiceCount.
        if (options.seats[std::size_t(world.activePlayerIndex())] == SeatStrategy::random &&
            choiceCount > 0) {
            action = 1 + std::int64_t(choices.below(choiceCount));
        }
        if (!world.executeAction(action)) {
            break;
        }
        ++result.actions;
    }
    result.winner = world.winnerSeatIndex();
    // Taken for unfinished matches too, so they also feed the run's digest.
    result.digest = finalStateDigest(world);
    return result;
}

// "0x" or "0X" switches to base 16, so "0x1F" gives 31. Empty text, a bare "0x", trailing
// characters and values out of Number's range all give nothing.
template <class Number> std::optional<Number> parseNumber(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<SeatStrategy> parseStrategy(std::string_view text)
{
    if (text == "best") {
        return SeatStrategy::best;
    }
    if (text == "random") {
        return SeatStrategy::random;
    }
    return std::nullopt;
}

std::optional<BrimmochGameRuleset> parseGame(std::string_view text)
{
    if (text == "backgammon") {
        return BrimmochGameRuleset::backgammon;
    }
    if (text == "ur") {
        return BrimmochGameRuleset::royalUr;
    }
    if (text == "kalah") {
        return BrimmochGameRuleset::mancala;
    }
    return std::nullopt;
}

} // namespace

std::uint64_t finalStateDigest(const BrimmochTarvelWorld& world)
{
    Fnv1a hash;
    // The fields go in a fixed order; changing the order or the set changes every digest.
    hash.add(rawValue(world.ruleset()));
    hash.add(std::int64_t(world.phase()));
    // -1 stands for no winner, so finished and unfinished matches hash differently.
    hash.add(world.winnerSeatIndex().value_or(-1));
    hash.add(world.activePlayerIndex());
    hash.add(world.turnNumber());
    hash.add(world.rngState());
    hash.add(world.soundCueCounter());
    hash.add(world.diceBounceCount());
    for (const std::int64_t count : world.bgPoints()) {
        hash.add(count);
    }
    for (const std::int64_t count : world.bgBar()) {
        hash.add(count);
    }
    for (const std::int64_t count : world.bgBorneOff()) {
        hash.add(count);
    }
    hash.add(world.bgDoublingCube());
    for (const auto& pieces : world.urPieces()) {
        for (const std::int64_t step : pieces) {
            hash.add(step);
        }
    }
    for (const std::int64_t gems : world.mancalaPits()) {
        hash.add(gems);
    }
    for (const VollaryDieBody& die : world.dice()) {
        hash.add(die.settledValue);
    }
    return hash.value();
}

commandline::ReadOptions<MatchRunnerOptions>
parseMatchRunnerOptions(std::span<const std::string_view> arguments, std::ostream& output,
                        std::ostream& errors)
{
    commandline::ReadOptions<MatchRunnerOptions> read;
    MatchRunnerOptions& options = read.options;
    std::string game = "backgammon";
    std::string seed = "1";
    // The defaults of the two seats, used when --seat0 or --seat1 is absent.
    std::array<std::string, 2> seats{"best", "random"};
    commandline::CommandLine commandLine(
        "match-runner", "Plays complete matches of one game headless and prints one JSON line.");
    commandLine.choice("--game", game, {"backgammon", "ur", "kalah"}, "The game (backgammon)");
    commandLine.wholeNumber("--matches", options.matches, "Matches to play (100)", 1);
    commandLine.checkedText(
        "--seed", seed, "S",
        [](const std::string& text) -> std::string {
            // An empty string accepts the text; any other string is the reason for refusing it.
            return parseNumber<std::uint64_t>(text) ? "" : "needs an unsigned 64-bit number";
        },
        "The first match's seed, decimal or 0x hexadecimal (1)");
    commandLine.choice("--seat0", seats[0], {"best", "random"},
                       "How the first seat chooses its moves (best)");
    commandLine.choice("--seat1", seats[1], {"best", "random"},
                       "How the second seat chooses its moves (random)");
    read.reading = commandLine.read(arguments, output, errors);
    // Converted only for a run. The names given to choice are exactly those parseGame and
    // parseStrategy accept, and the seed passed the same parseNumber check.
    if (read.reading == commandline::Reading::run) {
        options.game = *parseGame(game);
        options.seed = *parseNumber<std::uint64_t>(seed);
        options.seats = {*parseStrategy(seats[0]), *parseStrategy(seats[1])};
    }
    return read;
}

MatchRunnerSummary runMatches(const MatchRunnerOptions& options, platform::ProgressLine* progress)
{
    MatchRunnerSummary summary;
    // The seed is mixed with a constant so that move choices are drawn apart from the match seeds;
    // the one generator runs on across all matches.
    ChoiceGenerator choices(options.seed ^ 0x6A09E667F3BCC909ULL);
    Fnv1a chain;
    std::int64_t totalActions = 0;
    for (std::int64_t match = 0; match < options.matches; ++match) {
        const MatchResult result = playMatch(options, match, choices);
        ++summary.games;
        if (result.winner) {
            // The winner's seat index counts into wins, which has one slot per seat.
            ++summary.wins[std::size_t(*result.winner)];
        } else {
            ++summary.unfinished;
        }
        totalActions += result.actions;
        summary.maxActions = std::max(summary.maxActions, result.actions);
        // Chaining in match order makes the run digest change if any match's result or the order
        // of matches changes.
        chain.add(result.digest);
        if (progress != nullptr) {
            progress->update("matches", match + 1, options.matches);
        }
    }
    // --matches is at least 1, but a direct call with no matches reports a mean of 0 instead of
    // dividing by zero.
    summary.meanActions = summary.games > 0 ? double(totalActions) / double(summary.games) : 0;
    summary.digest = chain.value();
    return summary;
}

std::string matchRunnerReport(const MatchRunnerOptions& options, const MatchRunnerSummary& summary)
{
    namespace json = platform::json;
    json::Value report = json::Value::object();
    report["game"] = nameOf(options.game);
    report["seed"] = options.seed;
    report["seats"] = json::Value::array({nameOf(options.seats[0]), nameOf(options.seats[1])});
    report["games"] = summary.games;
    report["wins"] = json::Value::array({summary.wins[0], summary.wins[1]});
    report["unfinished"] = summary.unfinished;
    report["meanActions"] = summary.meanActions;
    report["maxActions"] = summary.maxActions;
    // Sixteen lowercase hexadecimal digits, padded with zeros.
    report["digest"] = fmt::format("{:016x}", summary.digest);
    return json::encodeCompact(report);
}
