/*
 * Turns a database row into a LeaderboardScore and back. decodeScoreRow checks each column's
 * storage class and text form in column order before building a score, and reports the first bad
 * column. storedRowOf writes a score as three text values and three integers, with the date as
 * milliseconds since the epoch.
 */
#include "platform/gamecenter/LeaderboardRow.h"

#include "platform/text/TextForms.h"

#include <algorithm>

namespace platform::gamecenter {

namespace {

// Columns 0 to 2 are text and 3 to 5 are integers, matching the order of scoreColumns.
constexpr std::size_t firstIntegerColumn = 3;

bool isWellFormedText(const StoredValue& value)
{
    // Text is accepted when canonicalComposition gives a value; that value is discarded, so the
    // stored bytes are kept exactly as they are.
    return value.kind == StoredValue::Kind::text &&
           platform::text::canonicalComposition(value.bytes).has_value();
}

GameCenterError malformed(const StoredScoreRow& row, std::size_t column, const char* expected)
{
    // For row 12 with text in column 3, this reads "...row 12 has score that is not an integer".
    return {"The leaderboard database holds a malformed score: row " + std::to_string(row.rowID) +
            " has " + scoreColumns[column] + " that is not " + expected};
}

// A stored time is whatever the file holds; the clock's finer ticks reach only about 292 years
// either side of 1970, so a time beyond them is clamped rather than overflowing.
std::chrono::system_clock::time_point dateFromStoredMilliseconds(std::int64_t milliseconds)
{
    using std::chrono::duration_cast;
    using std::chrono::system_clock;
    constexpr std::int64_t latest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count();
    constexpr std::int64_t earliest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::min()).count();
    // A stored value of INT64_MAX becomes latest. duration_cast truncates toward zero, so
    // converting latest back to the clock's ticks stays in range.
    const std::chrono::milliseconds stored(std::clamp(milliseconds, earliest, latest));
    return system_clock::time_point(duration_cast<system_clock::duration>(stored));
}

StoredValue text(const std::string& bytes)
{
    return {StoredValue::Kind::text, 0, bytes};
}

StoredValue integer(std::int64_t value)
{
    return {StoredValue::Kind::integer, value, {}};
}

} // namespace

std::variant<LeaderboardScore, GameCenterError> decodeScoreRow(const StoredScoreRow& row)
{
    // Text columns are checked first, so a row bad in both kinds names its first text column.
    for (std::size_t column = 0; column < firstIntegerColumn; ++column) {
        if (!isWellFormedText(row.values[column])) {
            return malformed(row, column, "UTF-8 text");
        }
    }
    for (std::size_t column = firstIntegerColumn; column < row.values.size(); ++column) {
        if (row.values[column].kind != StoredValue::Kind::integer) {
            return malformed(row, column, "an integer");
        }
    }
    return LeaderboardScore{
        .leaderboardID = row.values[0].bytes,
        .gamePlayerID = row.values[1].bytes,
        .alias = row.values[2].bytes,
        .score = row.values[3].integer,
        .context = row.values[4].integer,
        .date = dateFromStoredMilliseconds(row.values[5].integer),
    };
}

StoredScoreRow storedRowOf(const LeaderboardScore& score)
{
    // Truncates toward zero to whole milliseconds since the epoch; submitScore has already cut the
    // date to milliseconds.
    const std::int64_t milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(score.date.time_since_epoch())
            .count();
    // The rowID is 0 because it names no stored row yet.
    return {0,
            {text(score.leaderboardID), text(score.gamePlayerID), text(score.alias),
             integer(score.score), integer(score.context), integer(milliseconds)}};
}

} // namespace platform::gamecenter
