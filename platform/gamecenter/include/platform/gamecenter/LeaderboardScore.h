#pragma once

// One score submitted to a leaderboard.

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::gamecenter {

struct LeaderboardScore {
    std::string leaderboardID;
    std::string gamePlayerID;
    std::string alias;
    std::int64_t score = 0;
    // A number the game attaches to the score.
    std::int64_t context = 0;
    // To the millisecond.
    std::chrono::system_clock::time_point date;

    bool operator==(const LeaderboardScore&) const = default;
};

} // namespace platform::gamecenter
