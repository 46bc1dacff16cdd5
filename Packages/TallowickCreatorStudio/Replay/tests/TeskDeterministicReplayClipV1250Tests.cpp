/*
 * Checks input-frame quantisation across rounding, clamping, infinities and NaN. The clip's
 * encoded bytes are compared with a hand-written little-endian layout. Other checks cover an
 * encode/decode round trip, the pad and out-of-range bookmarks lost by the form, rejection of
 * short or wrong-magic data, and that bytes after the content are ignored.
 */
#include "TallowickCreatorStudio/Replay/TeskDeterministicReplayClipV1250.h"

#include <gtest/gtest.h>

#include <limits>

using Clip = TeskDeterministicReplayClipV1250;
using Frame = TeskReplayInputFrameV1250;

namespace {

// Builds a 20-byte header by hand: the magic's four characters exactly as given, then the seed and
// both counts little-endian. Decoding can therefore be fed headers the encoder would never write.
std::vector<std::uint8_t> header(const char* magic, std::uint64_t seed, std::uint32_t frameCount,
                                 std::uint32_t bookmarkCount)
{
    std::vector<std::uint8_t> bytes(magic, magic + 4);
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(seed >> shift));
    }
    for (const std::uint32_t count : {frameCount, bookmarkCount}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(count >> shift));
        }
    }
    return bytes;
}

} // namespace

TEST(TeskReplayInputFrameV1250, QuantisesHalvesAwayFromZeroAndClamps)
{
    struct Case {
        float input;
        std::int8_t moveQ;
        std::int16_t yawQ;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Move axes scale by 100 and yaw by 1000 from the same input. 1.5 gives 150, clamped to 127
    // for movement, while yaw keeps 1500; 40 gives a yaw of 40000, clamped to 32767.
    const Case cases[] = {
        {0.0f, 0, 0},
        {0.005f, 1, 5},
        {-0.005f, -1, -5},
        {0.004f, 0, 4},
        {0.0005f, 0, 1},
        {1.27f, 127, 1270},
        {1.5f, 127, 1500},
        {-1.28f, -128, -1280},
        {-2.0f, -128, -2000},
        {40.0f, 127, 32767},
        {-40.0f, -128, -32768},
        {infinity, 127, 32767},
        {-infinity, -128, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {1e30f, 127, 32767},
    };
    for (const Case& testCase : cases) {
        const Frame frame(16, testCase.input, testCase.input, testCase.input, 0x5A);
        EXPECT_EQ(frame.moveForwardQ, testCase.moveQ) << testCase.input;
        EXPECT_EQ(frame.moveStrafeQ, testCase.moveQ) << testCase.input;
        EXPECT_EQ(frame.yawDeltaQ, testCase.yawQ) << testCase.input;
        EXPECT_EQ(frame.dtMs, 16);
        EXPECT_EQ(frame.actionMask, 0x5A);
        EXPECT_EQ(frame.pad, 0);
    }
}

TEST(TeskDeterministicReplayClipV1250, WritesTheDocumentedLittleEndianLayout)
{
    Frame frame(0x1234, -0.01f, 0.02f, -0.002f, 0xA5);
    frame.pad = 7;
    const Clip clip(0x0102030405060708, "Run", {frame}, {-5, 0x0A0B0C0D, 1LL << 40});
    // The frame bytes follow from the inputs: dtMs 0x1234 as 34 12, -0.01 x 100 = -1 as FF, 0.02 x
    // 100 = 2, -0.002 x 1000 = -2 as FE FF, then the mask A5 and the pad 7.
    const std::vector<std::uint8_t> expected{
        'P',  'R',  'W',  'T',                          // magic
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // seed
        0x01, 0x00, 0x00, 0x00,                         // one frame
        0x03, 0x00, 0x00, 0x00,                         // three bookmarks
        0x34, 0x12, 0xFF, 0x02, 0xFE, 0xFF, 0xA5, 0x07, // the frame, pad as stored
        0x00, 0x00, 0x00, 0x00,                         // -5 is written as 0
        0x0D, 0x0C, 0x0B, 0x0A,                         //
        0xFF, 0xFF, 0xFF, 0xFF,                         // beyond 32 bits: the largest tick
    };
    EXPECT_EQ(clip.encodeCompactBinary(), expected);
    EXPECT_EQ(Clip::magic, static_cast<std::uint32_t>('P' | 'R' << 8 | 'W' << 16 | 'T' << 24));
}

TEST(TeskDeterministicReplayClipV1250, ReadsBackWhatItWrites)
{
    std::vector<Frame> frames;
    for (int tick = 0; tick < 40; ++tick) {
        frames.emplace_back(static_cast<std::uint16_t>(16 + tick % 3), 0.01f * tick, -0.02f * tick,
                            0.05f * tick, static_cast<std::uint8_t>(tick));
    }
    // The largest seed and the largest storable tick must survive unchanged, so the decoded clip
    // compares equal with the same title.
    const Clip clip(std::numeric_limits<std::uint64_t>::max(), "Boss fight", frames,
                    {0, 12, 39, 4294967295});
    const auto decoded = Clip::decodeCompactBinary(clip.encodeCompactBinary(), "Boss fight");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, clip);

    // An empty clip is just the 20-byte header. The decoded title is whatever the caller passes,
    // since the bytes carry none.
    const Clip empty(42, "ignored", {}, {});
    const auto bytes = empty.encodeCompactBinary();
    EXPECT_EQ(bytes.size(), 20u);
    const auto renamed = Clip::decodeCompactBinary(bytes, "any title");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->seed(), 42u);
    EXPECT_EQ(renamed->title(), "any title");
    EXPECT_TRUE(renamed->frames.empty());
    EXPECT_TRUE(renamed->highlightTickBookmarks.empty());
}

// A pad of 7 and a tick of -5 cannot survive: the pad reads back as 0 and the tick as 0, so the
// decoded clip differs only in those two places.
TEST(TeskDeterministicReplayClipV1250, LosesWhatTheFormCannotCarry)
{
    Frame padded(16, 0.0f, 0.0f, 0.0f, 1);
    padded.pad = 7;
    const Clip clip(9, "t", {padded}, {-5});
    const auto decoded = Clip::decodeCompactBinary(clip.encodeCompactBinary(), "t");
    ASSERT_TRUE(decoded);
    EXPECT_NE(*decoded, clip);
    EXPECT_EQ(decoded->frames[0].pad, 0) << "pad is dropped on reading";
    EXPECT_EQ(decoded->highlightTickBookmarks, std::vector<std::int64_t>{0});
    padded.pad = 0;
    EXPECT_EQ(decoded->frames[0], padded);
}

TEST(TeskDeterministicReplayClipV1250, RejectsShortOrForeignData)
{
    const auto oneFrameNoBytes = header("PRWT", 1, 1, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> oneFrame = oneFrameNoBytes;
    // 28 bytes is the 20-byte header plus one 8-byte frame, exactly the announced content.
    oneFrame.resize(28, 0);
    std::vector<std::uint8_t> truncatedHeader = header("PRWT", 1, 0, 0);
    truncatedHeader.pop_back();
    std::vector<std::uint8_t> bookmarkShort = header("PRWT", 1, 1, 2);
    // One frame and two bookmarks need 20 + 8 + 8 = 36 bytes, and 35 are given.
    bookmarkShort.resize(20 + 8 + 7, 0);
    const Case rejected[] = {
        {"empty", {}},
        {"19 bytes", truncatedHeader},
        {"20 bytes announcing one frame", oneFrameNoBytes},
        {"one bookmark byte missing", bookmarkShort},
        {"big-endian magic", header("TWRP", 1, 0, 0)},
        {"lower-case magic", header("prwt", 1, 0, 0)},
        {"another format", header("TWMS", 1, 0, 0)},
        {"the largest counts in a short file", header("PRWT", 1, UINT32_MAX, UINT32_MAX)},
    };
    for (const Case& testCase : rejected) {
        EXPECT_FALSE(Clip::decodeCompactBinary(testCase.bytes, "x")) << testCase.name;
    }

    const auto accepted = Clip::decodeCompactBinary(oneFrame, "x");
    ASSERT_TRUE(accepted) << "28 bytes with one frame and no bookmark";
    EXPECT_EQ(accepted->frames.size(), 1u);
}

TEST(TeskDeterministicReplayClipV1250, IgnoresBytesAfterTheContent)
{
    const Clip clip(5, "t", {Frame(16, 0.5f, -0.5f, 0.1f, 3)}, {7});
    auto bytes = clip.encodeCompactBinary();
    // Trailing bytes, even ones that start like another clip, lie after the announced content and
    // do not change the result.
    bytes.insert(bytes.end(), {'P', 'R', 'W', 'T', 0xFF, 0xFF});
    const auto decoded = Clip::decodeCompactBinary(bytes, "t");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, clip);
}
