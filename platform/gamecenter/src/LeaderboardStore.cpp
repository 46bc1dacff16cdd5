#include "LeaderboardStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace platform::gamecenter {

namespace {

// Another process of the same user may be writing its own score.
constexpr int busyTimeoutMilliseconds = 5000;

constexpr const char* schema = "CREATE TABLE IF NOT EXISTS scores ("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "leaderboard_id TEXT NOT NULL, "
                               "player_id TEXT NOT NULL, "
                               "alias TEXT NOT NULL, "
                               "score INTEGER NOT NULL, "
                               "context INTEGER NOT NULL, "
                               "submitted_at_ms INTEGER NOT NULL)";

class Statement {
public:
    Statement(sqlite3* database, const char* text)
    {
        if (sqlite3_prepare_v2(database, text, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

    void bindText(int index, const std::string& text)
    {
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bindInteger(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, index, value);
    }

    std::string text(int column) const
    {
        const auto* bytes = sqlite3_column_text(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(size))
                     : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt* m_statement = nullptr;
};

std::int64_t millisecondsSinceEpoch(std::chrono::system_clock::time_point date)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// A stored time is whatever the file holds; the clock's finer ticks reach only about 292 years
// either side of 1970, so a time beyond them is taken as the farthest whole millisecond the
// clock can hold rather than overflowing.
std::chrono::system_clock::time_point dateFromStoredMilliseconds(std::int64_t milliseconds)
{
    using std::chrono::duration_cast;
    using std::chrono::system_clock;
    constexpr std::int64_t latest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count();
    constexpr std::int64_t earliest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::min()).count();
    const std::chrono::milliseconds stored(std::clamp(milliseconds, earliest, latest));
    return system_clock::time_point(duration_cast<system_clock::duration>(stored));
}

} // namespace

std::unique_ptr<LeaderboardStore> LeaderboardStore::open(const std::filesystem::path& path)
{
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }

    sqlite3* database = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto store = std::make_unique<LeaderboardStore>(database);
    if (result != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    if (store->execute(schema)) {
        return nullptr;
    }
    return store;
}

LeaderboardStore::LeaderboardStore(sqlite3* database)
    : m_database(database)
{
}

LeaderboardStore::~LeaderboardStore()
{
    sqlite3_close(m_database);
}

std::optional<GameCenterError> LeaderboardStore::insert(const std::vector<LeaderboardScore>& scores)
{
    if (auto error = execute("BEGIN IMMEDIATE")) {
        return error;
    }
    Statement statement(m_database,
                        "INSERT INTO scores (leaderboard_id, player_id, alias, score, context, "
                        "submitted_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!statement) {
        const GameCenterError error = lastError();
        execute("ROLLBACK");
        return error;
    }
    for (const LeaderboardScore& score : scores) {
        sqlite3_reset(statement.get());
        statement.bindText(1, score.leaderboardID);
        statement.bindText(2, score.gamePlayerID);
        statement.bindText(3, score.alias);
        statement.bindInteger(4, score.score);
        statement.bindInteger(5, score.context);
        statement.bindInteger(6, millisecondsSinceEpoch(score.date));
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            const GameCenterError error = lastError();
            execute("ROLLBACK");
            return error;
        }
    }
    if (auto error = execute("COMMIT")) {
        execute("ROLLBACK");
        return error;
    }
    return std::nullopt;
}

std::optional<std::vector<LeaderboardScore>>
LeaderboardStore::scores(const std::string& leaderboardID)
{
    Statement statement(m_database,
                        "SELECT leaderboard_id, player_id, alias, score, context, submitted_at_ms "
                        "FROM scores WHERE leaderboard_id = ?1 ORDER BY id");
    if (!statement) {
        return std::nullopt;
    }
    statement.bindText(1, leaderboardID);

    std::vector<LeaderboardScore> scores;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        LeaderboardScore score;
        score.leaderboardID = statement.text(0);
        score.gamePlayerID = statement.text(1);
        score.alias = statement.text(2);
        score.score = statement.integer(3);
        score.context = statement.integer(4);
        score.date = dateFromStoredMilliseconds(statement.integer(5));
        scores.push_back(std::move(score));
    }
    if (result != SQLITE_DONE) {
        return std::nullopt;
    }
    return scores;
}

std::optional<GameCenterError> LeaderboardStore::execute(const char* statement)
{
    if (sqlite3_exec(m_database, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return lastError();
    }
    return std::nullopt;
}

GameCenterError LeaderboardStore::lastError() const
{
    return {sqlite3_errmsg(m_database)};
}

} // namespace platform::gamecenter
