#pragma once

// The daily seeded raid: every player gets the same challenge on the same UTC calendar day.
// The day's date alone gives the seed (FNV-1a 64 of "yyyy-MM-dd"), the storm cycle, the
// featured boss and the scrap bonus; scores go to the shared daily leaderboard. Stored with
// its field names as JSON keys.

#include "platform/json/JsonValue.h"
#include "platform/gamecenter/GameCenter.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class TeskDailySeededManhattanRaidV1250 {
public:
    static constexpr std::string_view dailyLeaderboardID =
        "com.tallowick.sootmire.daily_raid_score";
    // Indexed by the seed modulo 5.
    static constexpr std::array<std::string_view, 5> bossCallsigns{
        "IRON JAW", "MERCY SCALPEL", "CONED REAPER", "SUBWAY BUTCHER", "TIMES SQUARE HOWLER",
    };

    // The raid of the UTC day that contains the instant, whatever the local time zone.
    static TeskDailySeededManhattanRaidV1250 today(std::chrono::system_clock::time_point instant);

    // The UTC day, "yyyy-MM-dd".
    const std::string& dateISO() const { return m_dateISO; }
    std::uint64_t globalSeed() const { return m_globalSeed; }
    // 95 to 139 seconds.
    std::int64_t squallCycleSec() const { return m_squallCycleSec; }
    const std::string& featuredBossCallsign() const { return m_featuredBossCallsign; }
    // 1.5, 1.75, 2.0 or 2.25.
    double bonusScrapMultiplier() const { return m_bonusScrapMultiplier; }
    const std::string& leaderboardID() const { return m_leaderboardID; }

    // For the local player, with the low 16 bits of the seed as the score's context. Returns
    // at once and does nothing without an authenticated player; a failed submission is not
    // reported.
    void submitDailyScoreToGameCenter(std::int64_t score,
                                      platform::gamecenter::GameCenter& gameCenter =
                                          platform::gamecenter::GameCenter::shared()) const;

    platform::json::Value toJSON() const;
    // All six keys are required; others are ignored. Throws platform::json::DecodingError.
    static TeskDailySeededManhattanRaidV1250 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskDailySeededManhattanRaidV1250&) const = default;

private:
    TeskDailySeededManhattanRaidV1250() = default;

    std::string m_dateISO;
    std::uint64_t m_globalSeed = 0;
    std::int64_t m_squallCycleSec = 0;
    std::string m_featuredBossCallsign;
    double m_bonusScrapMultiplier = 0.0;
    std::string m_leaderboardID;
};
