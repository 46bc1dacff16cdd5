#pragma once

// The SQLite database of the leaderboards: one row per submitted score. Used from one thread.

#include "platform/gamecenter/GameCenter.h"
#include "platform/gamecenter/LeaderboardScore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace platform::gamecenter {

class LeaderboardStore {
public:
    // Opens the database, making it and its folder when they are missing; nullptr when that
    // fails.
    static std::unique_ptr<LeaderboardStore> open(const std::filesystem::path& path);

    explicit LeaderboardStore(sqlite3* database);
    ~LeaderboardStore();
    LeaderboardStore(const LeaderboardStore&) = delete;
    LeaderboardStore& operator=(const LeaderboardStore&) = delete;

    // All rows or none.
    std::optional<GameCenterError> insert(const std::vector<LeaderboardScore>& scores);
    // The leaderboard's scores in the order submitted, or why they cannot be read: an error of
    // the database, or the first row that is not a well-formed score.
    LoadedScores scores(const std::string& leaderboardID);

private:
    std::optional<GameCenterError> execute(const char* statement);
    GameCenterError lastError() const;

    sqlite3* m_database;
};

} // namespace platform::gamecenter
