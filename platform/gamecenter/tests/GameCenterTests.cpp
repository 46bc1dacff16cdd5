/*
 * Tests the game center end to end against real SQLite files in temporary folders. The tests cover
 * the local player taken from the operating system account, completions run on the service's
 * thread, and scores kept per leaderboard in submission order and across reopening. They also
 * cover refused submissions, and rows written by other SQL that hold out-of-range times or values
 * of the wrong kind. Each test leaves a scope to close its GameCenter before the file is written
 * or reopened by another connection.
 */
#include "platform/gamecenter/GameCenter.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::gamecenter;

namespace {

LocalPlayer player(const char* name)
{
    // Signed in, with the name as both player ID and alias, and a display name that differs from
    // them.
    return {true, name, name, std::string(name) + " Example"};
}

// Submits and waits for the completion handler; gives its error.
std::optional<GameCenterError> submitAndWait(GameCenter& gameCenter, std::int64_t score,
                                             std::int64_t context, const LocalPlayer& submitter,
                                             std::vector<std::string> leaderboardIDs)
{
    std::promise<std::optional<GameCenterError>> done;
    gameCenter.submitScore(
        score, context, submitter, std::move(leaderboardIDs),
        [&done](const std::optional<GameCenterError>& error) { done.set_value(error); });
    // Blocks until the handler sets the promise; this relies on the handler running on another
    // thread, as the first GameCenter test checks.
    return done.get_future().get();
}

// The scores loaded, or none when the load gave an error.
const std::vector<LeaderboardScore>* scoresOf(const LoadedScores& loaded)
{
    return std::get_if<std::vector<LeaderboardScore>>(&loaded);
}

// Writes rows into the database with SQL of its own, as another program might.
void insertRows(const fs::path& database, const std::vector<std::string>& values)
{
    sqlite3* raw = nullptr;
    // A failing ASSERT returns only from this helper, not from the calling test.
    ASSERT_EQ(sqlite3_open(database.c_str(), &raw), SQLITE_OK);
    for (const std::string& row : values) {
        // Each string is the SQL list of the six values, spliced into the statement as is, so it
        // may hold any SQL expression.
        const std::string insert = "INSERT INTO scores (leaderboard_id, player_id, alias, score, "
                                   "context, submitted_at_ms) VALUES (" +
                                   row + ")";
        EXPECT_EQ(sqlite3_exec(raw, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << row;
    }
    sqlite3_close(raw);
}

} // namespace

TEST(LocalPlayer, IsTheAccountTheProcessRunsAs)
{
    const LocalPlayer local = LocalPlayer::fromOperatingSystemAccount();
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(local.isAuthenticated);
    EXPECT_EQ(local.gamePlayerID, account->pw_name);
    EXPECT_EQ(local.alias, account->pw_name);
    EXPECT_FALSE(local.displayName.empty());
}

TEST(GameCenter, KeepsSubmittedScoresPerLeaderboardInOrder)
{
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "nested" / "Leaderboards.sqlite";
    {
        GameCenter gameCenter(player("ada"), database);
        EXPECT_FALSE(fs::exists(database)) << "nothing is made before it is needed";

        std::atomic<bool> ranElsewhere = false;
        std::promise<void> done;
        const auto caller = std::this_thread::get_id();
        gameCenter.submitScore(1200, 77, gameCenter.localPlayer(), {"daily", "weekly"},
                               [&](const std::optional<GameCenterError>& error) {
                                   EXPECT_FALSE(error);
                                   ranElsewhere = std::this_thread::get_id() != caller;
                                   done.set_value();
                               });
        done.get_future().get();
        EXPECT_TRUE(ranElsewhere) << "completion runs on the service's thread";
        // A negative score and a second player are kept as given.
        EXPECT_FALSE(submitAndWait(gameCenter, -5, 0, player("bo"), {"daily"}));

        const LoadedScores loaded = gameCenter.loadScores("daily");
        const auto* daily = scoresOf(loaded);
        ASSERT_TRUE(daily);
        ASSERT_EQ(daily->size(), 2u);
        EXPECT_EQ((*daily)[0].leaderboardID, "daily");
        EXPECT_EQ((*daily)[0].gamePlayerID, "ada");
        EXPECT_EQ((*daily)[0].alias, "ada");
        EXPECT_EQ((*daily)[0].score, 1200);
        EXPECT_EQ((*daily)[0].context, 77);
        EXPECT_LE((*daily)[0].date, std::chrono::system_clock::now());
        EXPECT_EQ((*daily)[1].gamePlayerID, "bo");
        EXPECT_EQ((*daily)[1].score, -5);
        // One submission to two leaderboards makes one row in each; a leaderboard never written
        // reads as empty, not as an error.
        EXPECT_EQ(scoresOf(gameCenter.loadScores("weekly"))->size(), 1u);
        EXPECT_TRUE(scoresOf(gameCenter.loadScores("monthly"))->empty());
    }

    // The scores outlive the service.
    GameCenter reopened(player("ada"), database);
    EXPECT_EQ(scoresOf(reopened.loadScores("daily"))->size(), 2u);
}

TEST(GameCenter, WritesEverySubmissionBeforeItGoesAway)
{
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "Leaderboards.sqlite";
    {
        GameCenter gameCenter(player("ada"), database);
        for (int score = 0; score < 50; ++score) {
            // With an empty completion handler nothing waits, so the destructor at the end of the
            // scope is what must let all 50 reach the file.
            gameCenter.submitScore(score, 0, gameCenter.localPlayer(), {"daily"}, {});
        }
    }
    GameCenter reopened(player("ada"), database);
    const LoadedScores loaded = reopened.loadScores("daily");
    const auto* scores = scoresOf(loaded);
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->size(), 50u);
    for (int score = 0; score < 50; ++score) {
        EXPECT_EQ((*scores)[static_cast<std::size_t>(score)].score, score);
    }
}

TEST(GameCenter, RefusesWhatItCannotRecord)
{
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "Leaderboards.sqlite";
    // A default LocalPlayer is not signed in.
    GameCenter gameCenter(LocalPlayer{}, database);
    EXPECT_TRUE(submitAndWait(gameCenter, 10, 0, gameCenter.localPlayer(), {"daily"}))
        << "a player who is not signed in";
    EXPECT_TRUE(submitAndWait(gameCenter, 10, 0, player("ada"), {})) << "no leaderboard";
    EXPECT_TRUE(scoresOf(gameCenter.loadScores("daily"))->empty());

    // A file where the database's folder should be.
    std::ofstream(folder.path() / "occupied") << "not a folder";
    GameCenter blocked(player("ada"), folder.path() / "occupied" / "Leaderboards.sqlite");
    const auto error = submitAndWait(blocked, 10, 0, player("ada"), {"daily"});
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->description.empty());
    const LoadedScores unreadable = blocked.loadScores("daily");
    ASSERT_TRUE(std::holds_alternative<GameCenterError>(unreadable));
    EXPECT_FALSE(std::get<GameCenterError>(unreadable).description.empty());
}

TEST(GameCenter, ReadsStoredTimesBeyondTheClocksReachAsItsFarthestMillisecond)
{
    using namespace std::chrono;
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "Leaderboards.sqlite";
    {
        GameCenter gameCenter(player("ada"), database);
        ASSERT_FALSE(submitAndWait(gameCenter, 1, 0, gameCenter.localPlayer(), {"setup"}));
    }

    // The farthest milliseconds system_clock's duration can hold in either direction; their values
    // depend on the clock's period.
    constexpr std::int64_t latest =
        duration_cast<milliseconds>(system_clock::duration::max()).count();
    constexpr std::int64_t earliest =
        duration_cast<milliseconds>(system_clock::duration::min()).count();
    // Each stored text becomes the last SQL value of a row, and expectedMilliseconds is what the
    // loaded date must equal. The int64 extremes and latest + 1 lie beyond the clock and read as
    // its farthest value, while in-range values, negative ones included, are read unchanged.
    struct Case {
        std::string stored;
        std::int64_t expectedMilliseconds;
    };
    // Another program, or a damaged file, may have written any integer.
    const Case cases[] = {
        {"1765843200123", 1'765'843'200'123}, {"-1", -1},
        {"9223372036854775807", latest},      {"-9223372036854775808", earliest},
        {std::to_string(latest), latest},     {std::to_string(latest + 1), latest},
    };
    std::vector<std::string> rows;
    for (const Case& c : cases) {
        // Only the time differs between rows; score 7 checks that the rest of each row is still
        // read.
        rows.push_back("'daily', 'ada', 'ada', 7, 0, " + c.stored);
    }
    insertRows(database, rows);

    GameCenter reopened(player("ada"), database);
    const LoadedScores loaded = reopened.loadScores("daily");
    const auto* scores = scoresOf(loaded);
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const system_clock::time_point expected(
            duration_cast<system_clock::duration>(milliseconds(cases[index].expectedMilliseconds)));
        EXPECT_EQ((*scores)[index].date, expected) << cases[index].stored;
        EXPECT_EQ((*scores)[index].score, 7) << "the rest of the row is kept";
    }
}

// SQLite keeps any value in any column, whatever its declared type: a row that holds no
// well-formed score refuses the load, with an error that names the row and the column, and
// leaves the other leaderboards readable.
TEST(GameCenter, RefusesALeaderboardWithARowThatIsNoScore)
{
    const TemporaryFolder folder;
    struct Case {
        std::string row;
        std::string column;
    };
    // Each case puts a value of the wrong kind in one column: a real, text or blob where an
    // integer belongs, or a blob or text built with a raw byte where text belongs. column is the
    // name the error must contain.
    const Case cases[] = {
        {"'daily', 'ada', 'ada', 7, 0, 1e300", "submitted_at_ms"},
        {"'daily', 'ada', 'ada', 7, 0, 'not a time'", "submitted_at_ms"},
        {"'daily', 'ada', 'ada', 7.5, 0, 0", "score"},
        {"'daily', 'ada', 'ada', 7, x'00', 0", "context"},
        {"'daily', 'ada', x'616461', 7, 0, 0", "alias"},
        {"'daily', 'ada', 'caf' || x'e9', 7, 0, 0", "alias"},
        {"'daily', x'', 'ada', 7, 0, 0", "player_id"},
    };
    int databaseIndex = 0;
    for (const Case& c : cases) {
        // A fresh file per case, so rows from one case never reach the next.
        const fs::path database =
            folder.path() / ("Leaderboards" + std::to_string(++databaseIndex) + ".sqlite");
        {
            GameCenter gameCenter(player("ada"), database);
            // The setup submission gives ids 1 and 2, one row in daily and one in weekly, so the
            // inserted row gets id 3, the "row 3 " the error must name.
            ASSERT_FALSE(
                submitAndWait(gameCenter, 1, 0, gameCenter.localPlayer(), {"daily", "weekly"}));
        }
        // Written after the first service has gone out of scope, through a separate connection.
        insertRows(database, {c.row});

        GameCenter reopened(player("ada"), database);
        const LoadedScores loaded = reopened.loadScores("daily");
        ASSERT_TRUE(std::holds_alternative<GameCenterError>(loaded)) << c.row;
        const std::string& description = std::get<GameCenterError>(loaded).description;
        EXPECT_NE(description.find("row 3 "), std::string::npos) << description;
        EXPECT_NE(description.find(c.column), std::string::npos) << description;
        // The bad row is in daily only, so weekly still loads its one setup row.
        EXPECT_EQ(scoresOf(reopened.loadScores("weekly"))->size(), 1u) << c.row;
    }
}
