#pragma once

// A row of the leaderboard database as SQLite hands its columns over, and the score it holds.
// The database is a file of the user's that anything may have written, and SQLite keeps any
// value in any column whatever its declared type, so a row is checked before it becomes a score.

#include "platform/gamecenter/GameCenter.h"
#include "platform/gamecenter/LeaderboardScore.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace platform::gamecenter {

// One column's value: its storage class and, for text and blobs, its bytes.
struct StoredValue {
    enum class Kind {
        integer,
        real,
        text,
        blob,
        null,
    };

    Kind kind = Kind::null;
    std::int64_t integer = 0;
    std::string bytes;

    bool operator==(const StoredValue&) const = default;
};

// The columns a score is read from, in this order.
inline constexpr std::array<const char*, 6> scoreColumns = {
    "leaderboard_id", "player_id", "alias", "score", "context", "submitted_at_ms"};

struct StoredScoreRow {
    // The row's own id, which an error names.
    std::int64_t rowID = 0;
    std::array<StoredValue, scoreColumns.size()> values;
};

// The score of a row whose first three columns are well-formed UTF-8 text and whose last three
// are integers; otherwise an error naming the row and its first column that is not. A time
// beyond the clock's reach is taken as the farthest whole millisecond the clock can hold.
std::variant<LeaderboardScore, GameCenterError> decodeScoreRow(const StoredScoreRow& row);

// The row of a score as it is stored.
StoredScoreRow storedRowOf(const LeaderboardScore& score);

} // namespace platform::gamecenter
