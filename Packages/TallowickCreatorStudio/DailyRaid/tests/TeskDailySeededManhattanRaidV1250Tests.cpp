/*
 * Pins down the daily raid: the values derived from known dates, the switch at UTC midnight
 * whatever the local zone, the JSON text and its strict decoding, and score submission with and
 * without a signed-in player. The leaderboard tests use a database file in a temporary folder.
 */
#include "TallowickCreatorStudio/DailyRaid/TeskDailySeededManhattanRaidV1250.h"

#include "platform/json/Json.h"

#include "ScopedEnvironment.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
namespace json = platform::json;
using Raid = TeskDailySeededManhattanRaidV1250;
using namespace std::chrono;

namespace {

// Returns an instant on the given UTC day, timeOfDay past midnight; sys_days involves no time
// zone.
system_clock::time_point utc(year_month_day day, seconds timeOfDay = {})
{
    return sys_days(day) + timeOfDay;
}

} // namespace

TEST(TeskDailySeededManhattanRaidV1250, DerivesTheDayFromItsDateAlone)
{
    struct Case {
        year_month_day day;
        const char* dateISO;
        std::uint64_t seed;
        std::int64_t squall;
        const char* boss;
        double bonus;
    };
    // Expected values are fixed per date, so any change to the hash or to a derivation shows up
    // here. The leap day, the year end and the epoch cover the calendar's edges.
    const Case cases[] = {
        {2025y / January / 1, "2025-01-01", 0xf0ee7d6047d01de6, 132, "CONED REAPER", 2.0},
        {2024y / February / 29, "2024-02-29", 0xb82e8982d744d56c, 101, "MERCY SCALPEL", 1.5},
        {2024y / December / 31, "2024-12-31", 0x3b52d169edfe732a, 133, "SUBWAY BUTCHER", 2.0},
        {1970y / January / 1, "1970-01-01", 0x75dc58fdde4de060, 132, "CONED REAPER", 1.5},
    };
    for (const Case& testCase : cases) {
        // Using 13:00 shows that the time of day plays no part.
        const Raid raid = Raid::today(utc(testCase.day, hours(13)));
        EXPECT_EQ(raid.dateISO(), testCase.dateISO);
        EXPECT_EQ(raid.globalSeed(), testCase.seed) << testCase.dateISO;
        EXPECT_EQ(raid.squallCycleSec(), testCase.squall) << testCase.dateISO;
        EXPECT_EQ(raid.featuredBossCallsign(), testCase.boss) << testCase.dateISO;
        EXPECT_EQ(raid.bonusScrapMultiplier(), testCase.bonus) << testCase.dateISO;
        EXPECT_EQ(raid.leaderboardID(), "com.tallowick.sootmire.daily_raid_score");
    }
    EXPECT_EQ(Raid::today(utc(1969y / December / 31, hours(23))).dateISO(), "1969-12-31")
        << "instants before 1970 round down to their day";
}

TEST(TeskDailySeededManhattanRaidV1250, ChangesAtUTCMidnightWhateverTheLocalZone)
{
    // These zones lie far ahead of UTC, behind it, and at a half-hour offset, and each would move
    // a day boundary based on local time.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata"}) {
        const ScopedEnvironment timeZone("TZ", zone);
        // tzset makes the C library reread TZ, so the new zone takes effect at once.
        tzset();
        const Raid morning = Raid::today(utc(2025y / March / 9));
        // 86399 seconds is 23:59:59, the last second of the day.
        const Raid lastSecond = Raid::today(utc(2025y / March / 9, seconds(86399)));
        const Raid nextDay = Raid::today(utc(2025y / March / 10));
        EXPECT_EQ(morning, lastSecond) << zone;
        EXPECT_NE(lastSecond.globalSeed(), nextDay.globalSeed()) << zone;
        EXPECT_EQ(lastSecond.dateISO(), "2025-03-09") << zone;
        EXPECT_EQ(nextDay.dateISO(), "2025-03-10") << zone;
    }
    // Once the scoped variable has restored TZ, this reloads it so later tests run in the original
    // zone.
    tzset();
}

TEST(TeskDailySeededManhattanRaidV1250, CodesWithItsFieldNamesInOrder)
{
    const Raid raid = Raid::today(utc(2025y / January / 1));
    const json::Value encoded = raid.toJSON();
    EXPECT_EQ(json::encodeCompact(encoded),
              R"({"dateISO":"2025-01-01","globalSeed":17360951466034994662,"squallCycleSec":132,)"
              R"("featuredBossCallsign":"CONED REAPER","bonusScrapMultiplier":2,)"
              R"("leaderboardID":"com.tallowick.sootmire.daily_raid_score"})");
    // Round-trips through the pretty encoding, so decoding must not depend on layout.
    EXPECT_EQ(Raid::fromJSON(json::decode(json::encodePretty(encoded))), raid);

    json::Value extra = encoded;
    extra["unrelated"] = true;
    EXPECT_EQ(Raid::fromJSON(extra), raid);
    // Erases each key in turn; each one must be required.
    for (const auto& item : encoded.items()) {
        json::Value missing = encoded;
        missing.erase(item.key());
        EXPECT_THROW(Raid::fromJSON(missing), json::DecodingError) << item.key();
    }
    json::Value negativeSeed = encoded;
    // A negative number cannot decode as the unsigned seed.
    negativeSeed["globalSeed"] = -1;
    EXPECT_THROW(Raid::fromJSON(negativeSeed), json::DecodingError);
}

TEST(TeskDailySeededManhattanRaidV1250, SubmitsTheScoreForTheLocalPlayer)
{
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "Leaderboards.sqlite";
    const Raid raid = Raid::today(utc(2024y / February / 29));
    platform::gamecenter::GameCenter gameCenter({true, "ada", "ada", "Ada"}, database);
    raid.submitDailyScoreToGameCenter(4200, gameCenter);

    const platform::gamecenter::LoadedScores loaded =
        gameCenter.loadScores("com.tallowick.sootmire.daily_raid_score");
    const auto* scores = std::get_if<std::vector<platform::gamecenter::LeaderboardScore>>(&loaded);
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->size(), 1u);
    EXPECT_EQ((*scores)[0].score, 4200);
    // 0xb82e8982d744d56c & 0xffff is 0xd56c, which is 54636.
    EXPECT_EQ((*scores)[0].context, 54636) << "the low 16 bits of the seed";
    EXPECT_EQ((*scores)[0].gamePlayerID, "ada");
}

TEST(TeskDailySeededManhattanRaidV1250, SubmitsNothingWithoutASignedInPlayer)
{
    const TemporaryFolder folder;
    const fs::path database = folder.path() / "Leaderboards.sqlite";
    {
        platform::gamecenter::GameCenter gameCenter(platform::gamecenter::LocalPlayer{}, database);
        Raid::today(utc(2025y / January / 1)).submitDailyScoreToGameCenter(10, gameCenter);
    }
    EXPECT_FALSE(fs::exists(database)) << "the leaderboard is never touched";
}
