/*
 * Keeps submitted leaderboard scores in one SQLite table and reads them back per leaderboard. open
 * makes the folder and file, sets a busy timeout and creates the table. insert writes a batch
 * inside one transaction. scores reads one leaderboard's rows in id order and hands each to
 * decodeScoreRow, stopping at the first that fails. Statement owns one prepared statement for the
 * length of a call, and lastError must be read before a later call on the connection replaces
 * SQLite's message.
 */
#include "LeaderboardStore.h"

#include "platform/gamecenter/LeaderboardRow.h"

#include <sqlite3.h>

#include <system_error>

namespace platform::gamecenter {

namespace {

// Another process of the same user may be writing its own score.
constexpr int busyTimeoutMilliseconds = 5000;

// The AUTOINCREMENT id never reuses a number, so ordering by id gives the order rows were
// inserted; submitted_at_ms holds milliseconds as an integer.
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

    // Text and integers, the only kinds a score's row holds.
    void bind(int index, const StoredValue& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the StoredValue may go away before the
        // step; every kind other than text is bound as its integer.
        if (value.kind == StoredValue::Kind::text) {
            sqlite3_bind_text(m_statement, index, value.bytes.data(),
                              static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(m_statement, index, value.integer);
        }
    }

    // The column's value as it is stored, without SQLite's conversions between kinds.
    StoredValue value(int column) const
    {
        // A real keeps only its kind and a NULL gives a default StoredValue, so the stored kind
        // reaches decodeScoreRow unchanged rather than as a converted number.
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return {StoredValue::Kind::integer, sqlite3_column_int64(m_statement, column), {}};
        case SQLITE_FLOAT:
            return {StoredValue::Kind::real, 0, {}};
        case SQLITE_TEXT:
            return {StoredValue::Kind::text, 0,
                    bytes(sqlite3_column_text(m_statement, column), column)};
        case SQLITE_BLOB:
            return {StoredValue::Kind::blob, 0,
                    bytes(sqlite3_column_blob(m_statement, column), column)};
        default:
            return {};
        }
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    // Asked for after the pointer, as SQLite requires.
    std::string bytes(const void* first, int column) const
    {
        // A null pointer or a zero size gives an empty string; bytes are copied by length, so
        // embedded zero bytes are kept.
        const int size = sqlite3_column_bytes(m_statement, column);
        return first != nullptr && size > 0
                   ? std::string(static_cast<const char*>(first), static_cast<std::size_t>(size))
                   : std::string();
    }

    sqlite3_stmt* m_statement = nullptr;
};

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
    // Made before the result is checked so that its destructor closes the handle sqlite3_open_v2
    // may hand back even when opening fails.
    auto store = std::make_unique<LeaderboardStore>(database);
    if (result != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    // An error creating the table gives nullptr; IF NOT EXISTS leaves an existing table and its
    // rows untouched on reopening.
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
    // IMMEDIATE takes the write lock at the start, so waiting on another writer happens before any
    // row is written.
    if (auto error = execute("BEGIN IMMEDIATE")) {
        return error;
    }
    Statement statement(m_database,
                        "INSERT INTO scores (leaderboard_id, player_id, alias, score, context, "
                        "submitted_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!statement) {
        // The message is read before ROLLBACK, which would replace it.
        const GameCenterError error = lastError();
        execute("ROLLBACK");
        return error;
    }
    for (const LeaderboardScore& score : scores) {
        // Reset lets the one prepared statement run again for each score; the next loop overwrites
        // every binding left from the previous score.
        sqlite3_reset(statement.get());
        const StoredScoreRow row = storedRowOf(score);
        for (std::size_t column = 0; column < row.values.size(); ++column) {
            // SQL parameters count from 1, so value 0 goes to ?1, the first listed column.
            statement.bind(static_cast<int>(column) + 1, row.values[column]);
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            const GameCenterError error = lastError();
            execute("ROLLBACK");
            return error;
        }
    }
    if (auto error = execute("COMMIT")) {
        // A failed COMMIT can leave the transaction open, so it is ended before returning.
        execute("ROLLBACK");
        return error;
    }
    return std::nullopt;
}

LoadedScores LeaderboardStore::scores(const std::string& leaderboardID)
{
    Statement statement(m_database, "SELECT id, leaderboard_id, player_id, alias, score, context, "
                                    "submitted_at_ms FROM scores WHERE leaderboard_id = ?1 "
                                    "ORDER BY id");
    if (!statement) {
        return lastError();
    }
    statement.bind(1, {StoredValue::Kind::text, 0, leaderboardID});

    std::vector<LeaderboardScore> scores;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        StoredScoreRow row;
        // Column 0 is the id, kept apart as rowID; the remaining columns fill values in SELECT
        // order with their stored kinds.
        row.rowID = statement.integer(0);
        for (std::size_t column = 0; column < row.values.size(); ++column) {
            row.values[column] = statement.value(static_cast<int>(column) + 1);
        }
        auto decoded = decodeScoreRow(row);
        if (auto* error = std::get_if<GameCenterError>(&decoded)) {
            // Scores already decoded are dropped: one bad row makes the whole leaderboard fail.
            return std::move(*error);
        }
        scores.push_back(std::move(std::get<LeaderboardScore>(decoded)));
    }
    // Any result other than SQLITE_ROW ends the loop, and only SQLITE_DONE means every row was
    // read; a leaderboard with no rows gives an empty vector.
    if (result != SQLITE_DONE) {
        return lastError();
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
