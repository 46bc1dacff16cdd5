/*
 * Checks copyMatchWide and copyLiteralsWide against a plain byte-by-byte copy. Each buffer holds
 * random history bytes below 0x80 followed by canaries. The copied prefix must equal the
 * reference, and every byte from wideCopySlack past the copy's end must still be the canary, so
 * writes may spill into the slack but no further.
 */
#include "WideCopy.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace compression = platform::compression;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Written bytes come from the history, which holds only values below the canary's.
constexpr std::uint8_t canary = 0xff;
constexpr std::size_t historySize = 96;

// Zero, small sizes and values on and beside multiples of 8 and 16.
const std::size_t counts[] = {0,   1,   2,   3,   4,   5,   7,   8,   9,   15,   16,  17,
                              23,  24,  31,  32,  33,  47,  48,  63,  64,  65,   95,  100,
                              127, 128, 129, 255, 256, 257, 300, 511, 512, 1000, 2359};

Bytes historyThenCanaries(std::size_t size, std::mt19937& random)
{
    Bytes buffer(size, canary);
    std::generate(buffer.begin(), buffer.begin() + historySize,
                  [&] { return std::uint8_t(random() % 0x80); });
    return buffer;
}

// Whether nothing at or beyond the slack's reach past the copy was written.
bool untouchedPastSlack(const Bytes& buffer, std::size_t copyEnd)
{
    return std::all_of(buffer.begin() + copyEnd + compression::wideCopySlack, buffer.end(),
                       [](std::uint8_t byte) { return byte == canary; });
}

} // namespace

TEST(WideCopy, MatchesRepeatTheirSourceAtEveryDistanceAndLength)
{
    std::mt19937 random(11);
    // Distances shorter than the count make the match overlap its own output: distance 1 with
    // count 5 repeats one byte five times.
    for (std::size_t distance = 1; distance <= historySize; ++distance) {
        for (const std::size_t count : counts) {
            SCOPED_TRACE(testing::Message() << "distance " << distance << ", count " << count);
            // The 16 extra canaries give untouchedPastSlack bytes to check.
            Bytes buffer =
                historyThenCanaries(historySize + count + compression::wideCopySlack + 16, random);
            Bytes expected = buffer;
            // The reference copies forward, so overlapping matches repeat a pattern.
            for (std::size_t index = historySize; index < historySize + count; ++index) {
                expected[index] = expected[index - distance];
            }
            compression::copyMatchWide(buffer.data() + historySize, distance, count);
            ASSERT_TRUE(
                std::equal(buffer.begin(), buffer.begin() + historySize + count, expected.begin()));
            ASSERT_TRUE(untouchedPastSlack(buffer, historySize + count));
        }
    }
}

TEST(WideCopy, LiteralsAreCopiedWithinTheSlack)
{
    std::mt19937 random(12);
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        // The source extends through the slack, so any read past count stays inside it.
        Bytes source(count + compression::wideCopySlack);
        std::generate(source.begin(), source.end(), [&] { return std::uint8_t(random() % 0x80); });
        Bytes target(count + compression::wideCopySlack + 16, canary);
        compression::copyLiteralsWide(target.data(), source.data(), count);
        ASSERT_TRUE(std::equal(source.begin(), source.begin() + count, target.begin()));
        ASSERT_TRUE(untouchedPastSlack(target, count));
    }
}
