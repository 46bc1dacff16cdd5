/*
 * Passes every GameCenter job through enqueue onto the worker queue, where each job receives the
 * store. The store is opened on the worker thread when first needed and then kept. submitScore
 * checks its input and builds the rows on the caller's thread, but it reports through the handler
 * from the worker, after earlier jobs. loadScores blocks on a promise that its job fulfils.
 */
#include "platform/gamecenter/GameCenter.h"

#include "LeaderboardStore.h"

#include "platform/core/Folders.h"

#include <future>
#include <utility>

namespace platform::gamecenter {

GameCenter& GameCenter::shared()
{
    // A function-local static, built on the first call.
    static GameCenter gameCenter(LocalPlayer::fromOperatingSystemAccount(),
                                 Folders::applicationSupport() / "GameCenter" /
                                     "Leaderboards.sqlite");
    return gameCenter;
}

GameCenter::GameCenter(LocalPlayer localPlayer, std::filesystem::path databasePath)
    : m_localPlayer(std::move(localPlayer))
    , m_databasePath(std::move(databasePath))
{
}

GameCenter::~GameCenter() = default;

void GameCenter::submitScore(std::int64_t score, std::int64_t context, const LocalPlayer& player,
                             std::vector<std::string> leaderboardIDs,
                             CompletionHandler completionHandler)
{
    // The refusal is still queued rather than reported at once, so the handler runs on the worker
    // thread, in order after earlier submissions.
    std::optional<GameCenterError> refusal;
    if (!player.isAuthenticated) {
        refusal = GameCenterError{"The player is not authenticated"};
    } else if (leaderboardIDs.empty()) {
        refusal = GameCenterError{"No leaderboard was named"};
    }

    std::vector<LeaderboardScore> rows;
    // Truncated to the milliseconds that are stored. Every row shares this one date.
    const auto date =
        std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // Moves each ID out, which leaves leaderboardIDs holding moved-from strings.
    for (std::string& leaderboardID : leaderboardIDs) {
        rows.push_back(
            {std::move(leaderboardID), player.gamePlayerID, player.alias, score, context, date});
    }

    enqueue([refusal = std::move(refusal), rows = std::move(rows),
             completionHandler = std::move(completionHandler)](LeaderboardStore* store) {
        std::optional<GameCenterError> error = refusal;
        // The store is null when the database could not be opened.
        if (!error && !store) {
            error = GameCenterError{"The leaderboard database cannot be opened"};
        }
        if (!error) {
            // insert's result becomes the error passed to the handler.
            error = store->insert(rows);
        }
        if (completionHandler) {
            completionHandler(error);
        }
    });
}

LoadedScores GameCenter::loadScores(const std::string& leaderboardID)
{
    std::promise<LoadedScores> answer;
    auto future = answer.get_future();
    // Capturing by reference works because this call waits in future.get until the job has set the
    // answer.
    enqueue([&answer, &leaderboardID](LeaderboardStore* store) {
        if (!store) {
            answer.set_value(GameCenterError{"The leaderboard database cannot be opened"});
            return;
        }
        answer.set_value(store->scores(leaderboardID));
    });
    return future.get();
}

void GameCenter::enqueue(std::function<void(LeaderboardStore*)> job)
{
    // store() is called when the job runs, so m_store is touched only on the worker thread.
    m_worker.post([this, job = std::move(job)] { job(store()); });
}

LeaderboardStore* GameCenter::store()
{
    // A failed open leaves m_store empty, so the next job tries to open it again.
    if (!m_store) {
        m_store = LeaderboardStore::open(m_databasePath);
    }
    return m_store.get();
}

} // namespace platform::gamecenter
