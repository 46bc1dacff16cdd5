#pragma once

// The game service of the machine: the local player and the leaderboards, kept in an SQLite
// database. Submissions return at once and are written in order on the service's own thread,
// which also runs their completion handlers; the service finishes what was submitted before
// it goes away.

#include "platform/gamecenter/LeaderboardScore.h"
#include "platform/gamecenter/LocalPlayer.h"

#include "platform/core/WorkerQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::gamecenter {

class LeaderboardStore;

struct GameCenterError {
    std::string description;
};

// Every score of a leaderboard, or why they cannot be had.
using LoadedScores = std::variant<std::vector<LeaderboardScore>, GameCenterError>;

class GameCenter {
public:
    // The operating-system account, with the leaderboards in
    // <Application Support>/GameCenter/Leaderboards.sqlite.
    static GameCenter& shared();

    // The database and its folder are made when the first job needs them.
    GameCenter(LocalPlayer localPlayer, std::filesystem::path databasePath);
    ~GameCenter();
    GameCenter(const GameCenter&) = delete;
    GameCenter& operator=(const GameCenter&) = delete;

    const LocalPlayer& localPlayer() const { return m_localPlayer; }
    const std::filesystem::path& databasePath() const { return m_databasePath; }

    using CompletionHandler = std::function<void(const std::optional<GameCenterError>& error)>;
    // Records the score once for each leaderboard, all or none. Fails (through the handler)
    // for a player who is not authenticated, an empty list or a database that cannot be
    // written.
    void submitScore(std::int64_t score, std::int64_t context, const LocalPlayer& player,
                     std::vector<std::string> leaderboardIDs, CompletionHandler completionHandler);

    // Every score of the leaderboard in the order submitted, once the submissions made before
    // this call are written; an error when the database cannot be read or one of the
    // leaderboard's rows is not a well-formed score. Waits for the answer, so it must not be
    // called from a completion handler.
    LoadedScores loadScores(const std::string& leaderboardID);

private:
    void enqueue(std::function<void(LeaderboardStore*)> job);
    LeaderboardStore* store();

    LocalPlayer m_localPlayer;
    std::filesystem::path m_databasePath;

    // Used by the worker thread only.
    std::unique_ptr<LeaderboardStore> m_store;
    // Last, so that it is stopped, with the submissions already queued written, before the
    // store goes.
    WorkerQueue m_worker{"game center", PendingJobsOnStop::run};
};

} // namespace platform::gamecenter
