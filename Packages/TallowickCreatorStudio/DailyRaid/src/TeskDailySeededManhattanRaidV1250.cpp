/*
 * Builds the day's raid from the UTC date alone. The date text is hashed into one 64-bit seed, and
 * the squall cycle, featured boss and scrap bonus are all cut from that seed, so every player gets
 * the same raid on the same UTC day. The raid converts to JSON and back field by field, and the
 * seed's low bits go with each submitted score.
 */
#include "TallowickCreatorStudio/DailyRaid/TeskDailySeededManhattanRaidV1250.h"

#include "platform/json/Json.h"

#include <fmt/format.h>

namespace json = platform::json;

namespace {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325;
constexpr std::uint64_t fnvPrime = 0x100000001b3;

// This is 64-bit FNV-1a: each byte is XORed in before the multiply. Widening through uint8_t keeps
// bytes above 127 in 0..255 whether char is signed or not.
std::uint64_t fnv1a64(std::string_view text)
{
    std::uint64_t hash = fnvOffsetBasis;
    for (const char character : text) {
        hash ^= static_cast<std::uint8_t>(character);
        hash *= fnvPrime;
    }
    return hash;
}

// Always ASCII digits of the proleptic Gregorian calendar, so every player's machine names
// the day alike whatever its locale.
std::string utcDateText(std::chrono::system_clock::time_point instant)
{
    // This uses floor rather than a cast, so an instant before 1970 lands on its own day instead
    // of rounding towards the epoch.
    const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(instant));
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

} // namespace

TeskDailySeededManhattanRaidV1250
TeskDailySeededManhattanRaidV1250::today(std::chrono::system_clock::time_point instant)
{
    TeskDailySeededManhattanRaidV1250 raid;
    raid.m_dateISO = utcDateText(instant);
    raid.m_globalSeed = fnv1a64(raid.m_dateISO);
    // The remainder 0..44 plus 95 keeps the cycle within 95..139 seconds; the 2025-01-01 seed
    // gives 132.
    raid.m_squallCycleSec = static_cast<std::int64_t>(raid.m_globalSeed % 45 + 95);
    raid.m_featuredBossCallsign = bossCallsigns[raid.m_globalSeed % bossCallsigns.size()];
    // The low two bits pick 1.5, 1.75, 2.0 or 2.25. A seed ending in hex 6 has bits 10, so it
    // gives 1.5 + 0.5 = 2.0.
    raid.m_bonusScrapMultiplier = 1.5 + 0.25 * static_cast<double>(raid.m_globalSeed & 3);
    raid.m_leaderboardID = dailyLeaderboardID;
    return raid;
}

void TeskDailySeededManhattanRaidV1250::submitDailyScoreToGameCenter(
    std::int64_t score, platform::gamecenter::GameCenter& gameCenter) const
{
    const platform::gamecenter::LocalPlayer& player = gameCenter.localPlayer();
    // A player who is not signed in sends nothing, and the leaderboard store is never opened.
    if (!player.isAuthenticated) {
        return;
    }
    const auto context = static_cast<std::int64_t>(m_globalSeed & 65535);
    gameCenter.submitScore(score, context, player, {m_leaderboardID},
                           [](const std::optional<platform::gamecenter::GameCenterError>&) {});
}

json::Value TeskDailySeededManhattanRaidV1250::toJSON() const
{
    // Keys are set in field order, and the encoded text is expected in exactly this order.
    json::Value value = json::Value::object();
    value["dateISO"] = m_dateISO;
    value["globalSeed"] = m_globalSeed;
    value["squallCycleSec"] = m_squallCycleSec;
    value["featuredBossCallsign"] = m_featuredBossCallsign;
    value["bonusScrapMultiplier"] = m_bonusScrapMultiplier;
    value["leaderboardID"] = m_leaderboardID;
    return value;
}

TeskDailySeededManhattanRaidV1250
TeskDailySeededManhattanRaidV1250::fromJSON(const json::Value& value)
{
    // Every key is required and taken as stored, not recomputed from the date. A missing key or a
    // value of the wrong kind, such as a negative seed, throws json::DecodingError, and extra keys
    // are ignored.
    TeskDailySeededManhattanRaidV1250 raid;
    raid.m_dateISO = json::require<std::string>(value, "dateISO");
    raid.m_globalSeed = json::require<std::uint64_t>(value, "globalSeed");
    raid.m_squallCycleSec = json::require<std::int64_t>(value, "squallCycleSec");
    raid.m_featuredBossCallsign = json::require<std::string>(value, "featuredBossCallsign");
    raid.m_bonusScrapMultiplier = json::require<double>(value, "bonusScrapMultiplier");
    raid.m_leaderboardID = json::require<std::string>(value, "leaderboardID");
    return raid;
}
