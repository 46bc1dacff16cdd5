// Feeds rows of any values to the leaderboard's row decoder: SQLite keeps any value in any
// column, so a file of the user's may hand over any kind in each. A row is taken as a score
// exactly when its first three columns are well-formed UTF-8 text (by RFC 3629, checked here
// on its own) and its last three are integers; the score taken stores back as the same row, its
// time clamped to the clock's reach; a row refused gets an error that names the row and its
// first column that is not of its kind.
//
// The input: the row's id (eight bytes), then for each column a byte of kind and the value (an
// integer of eight bytes, or a text).

#include "FuzzInput.h"

#include "platform/gamecenter/LeaderboardRow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using platform::gamecenter::GameCenterError;
using platform::gamecenter::LeaderboardScore;
using platform::gamecenter::StoredScoreRow;
using platform::gamecenter::StoredValue;

constexpr std::size_t textColumns = 3;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "leaderboardrows: %s\n", what);
        std::abort();
    }
}

// RFC 3629's table of well-formed byte sequences.
bool isWellFormedUTF8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - at < length) {
            return false;
        }
        for (std::size_t index = 1; index < length; ++index) {
            const auto next = static_cast<unsigned char>(text[at + index]);
            const unsigned char least = index == 1 ? low : 0x80;
            const unsigned char most = index == 1 ? high : 0xBF;
            if (next < least || next > most) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

bool isOfItsKind(const StoredValue& value, std::size_t column)
{
    if (column < textColumns) {
        return value.kind == StoredValue::Kind::text && isWellFormedUTF8(value.bytes);
    }
    return value.kind == StoredValue::Kind::integer;
}

StoredValue valueFrom(FuzzInput& input)
{
    StoredValue value;
    value.kind = static_cast<StoredValue::Kind>(input.byte() % 5);
    if (value.kind == StoredValue::Kind::integer) {
        value.integer = input.integerFavouringEdges<std::int64_t>();
    } else if (value.kind == StoredValue::Kind::text || value.kind == StoredValue::Kind::blob) {
        value.bytes = input.text(128);
    }
    return value;
}

std::int64_t clampedToClock(std::int64_t milliseconds)
{
    using std::chrono::duration_cast;
    using std::chrono::system_clock;
    constexpr std::int64_t latest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count();
    constexpr std::int64_t earliest =
        duration_cast<std::chrono::milliseconds>(system_clock::duration::min()).count();
    return std::clamp(milliseconds, earliest, latest);
}

void checkTaken(const StoredScoreRow& row, const LeaderboardScore& score)
{
    for (std::size_t column = 0; column < row.values.size(); ++column) {
        check(isOfItsKind(row.values[column], column), "a malformed row was taken as a score");
    }
    StoredScoreRow expected = row;
    expected.values[5].integer = clampedToClock(row.values[5].integer);
    const StoredScoreRow storedAgain = platform::gamecenter::storedRowOf(score);
    check(storedAgain.values == expected.values, "a score does not store back as its row");
}

void checkRefused(const StoredScoreRow& row, const GameCenterError& error)
{
    const auto firstMalformed = [&]() -> std::optional<std::size_t> {
        for (std::size_t column = 0; column < row.values.size(); ++column) {
            if (!isOfItsKind(row.values[column], column)) {
                return column;
            }
        }
        return std::nullopt;
    }();
    check(firstMalformed.has_value(), "a well-formed row was refused");
    const std::string& description = error.description;
    check(description.find("row " + std::to_string(row.rowID) + " ") != std::string::npos,
          "the error does not name the row");
    check(description.find(std::string(" ") + platform::gamecenter::scoreColumns[*firstMalformed] +
                           " ") != std::string::npos,
          "the error does not name the row's first malformed column");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    StoredScoreRow row;
    row.rowID = input.integerFavouringEdges<std::int64_t>();
    for (StoredValue& value : row.values) {
        value = valueFrom(input);
    }
    const auto decoded = platform::gamecenter::decodeScoreRow(row);
    if (const auto* score = std::get_if<LeaderboardScore>(&decoded)) {
        checkTaken(row, *score);
    } else {
        checkRefused(row, std::get<GameCenterError>(decoded));
    }
    return 0;
}
