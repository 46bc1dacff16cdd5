/*
 * Tests the 48-byte state packet: its little-endian layout, round trips, refusal of short or
 * foreign input, masking of flag bits, clamping of the seat, and how callsigns are cut on encode
 * and read back on decode. The expected bytes fix the layout: "PCWT" tag, sequence, position x, y,
 * z, yaw, voice level, the flag word from offset 28 and a zero-padded 16-byte callsign from offset
 * 32.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Packet = TeskCoopPlayerStatePacketV1170;
using Bytes = std::vector<std::uint8_t>;

// Fixes every field but the callsign, with sequence 7 and seat -1.
Packet packetWithCallsign(std::string_view callsign)
{
    return Packet(7, {1.0f, 2.0f, 3.0f}, 0.5f, 0.25f, false, false, -1, callsign);
}

// Returns the 16-byte callsign area, offsets 32 to 47.
std::string callsignField(const Bytes& bytes)
{
    return std::string(bytes.begin() + 32, bytes.end());
}

} // namespace

// Flags hold carrying in bit 0, indoors in bit 1 and seat + 1 from bit 2: carrying with seat 2
// gives 1 | 3 << 2 = 0x0D, the byte at offset 28.
TEST(TeskCoopPlayerStatePacketV1170, WritesTheLittleEndianLayout)
{
    const Packet packet(0x01020304, {1.0f, -2.0f, 0.5f}, 3.0f, 0.25f, true, false, 2, "AB");
    EXPECT_EQ(packet.flags, 0x1u | (3u << 2));

    // Singles: 1.0 = 0x3F800000, -2.0 = 0xC0000000, 0.5 = 0x3F000000, 3.0 = 0x40400000,
    // 0.25 = 0x3E800000.
    const Bytes expected = {
        'P',  'C',  'W',  'T',  0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F,
        0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x00, 0x80, 0x3E, 0x0D, 0x00, 0x00, 0x00, 'A',  'B',  0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    };
    EXPECT_EQ(packet.encodeBinary(), expected);
}

// Covers the largest sequence, 1e30 and -0.0 coordinates, the highest seat 6 and callsigns of
// exactly 16 bytes.
TEST(TeskCoopPlayerStatePacketV1170, RoundTripsPacketsThatFitTheWire)
{
    const std::vector<Packet> packets = {
        Packet(0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, false, false, -1, "A"),
        Packet(std::numeric_limits<std::uint32_t>::max(), {-17.5f, 5.5f, -71.2f}, 1.42f, 0.64f,
               true, true, 1, "VAREK-M6"),
        Packet(42, {1e30f, -0.0f, 3.25f}, -3.14f, 1.0f, false, true, 6, "SIXTEEN-LETTERS!"),
        // Eight two-byte letters fill the 16 bytes exactly.
        Packet(9, {0.1f, 0.2f, 0.3f}, 0.0f, 0.5f, true, false, 0, "ÅÉÎÕÜÇÑß"),
    };
    for (const Packet& packet : packets) {
        SCOPED_TRACE(packet.callsign16);
        const Bytes bytes = packet.encodeBinary();
        ASSERT_EQ(bytes.size(), 48u);
        const std::optional<Packet> decoded = Packet::decodeBinary(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, packet);
    }
}

// Decoding needs at least 48 bytes and the "PCWT" tag; bytes past 48 are ignored, so a padded
// packet decodes to the original.
TEST(TeskCoopPlayerStatePacketV1170, RefusesShortOrForeignBytes)
{
    const Bytes bytes = packetWithCallsign("ECHO").encodeBinary();
    EXPECT_FALSE(Packet::decodeBinary({}).has_value());
    EXPECT_FALSE(Packet::decodeBinary(std::span(bytes).first(47)).has_value());

    Bytes foreign = bytes;
    foreign[0] = 'C';
    EXPECT_FALSE(Packet::decodeBinary(foreign).has_value());
    // A voice packet of 48 bytes or more is never taken for a state packet.
    Bytes voice = {'C', 'V', 'W', 'T'};
    voice.resize(60, 0);
    EXPECT_FALSE(Packet::decodeBinary(voice).has_value());

    Bytes longer = bytes;
    longer.resize(60, 0xFF);
    const std::optional<Packet> decoded = Packet::decodeBinary(longer);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, packetWithCallsign("ECHO"));
}

// Encoding writes the flag word as stored, but decoding keeps bits 0 to 4 only: 0x1F reads as
// carrying, indoors and seat code 7, that is seat 6.
TEST(TeskCoopPlayerStatePacketV1170, KeepsOnlyTheKnownFlagBits)
{
    Packet packet = packetWithCallsign("FLAGS");
    packet.flags = 0xFFFFFFFF;
    const Bytes bytes = packet.encodeBinary();
    EXPECT_EQ(bytes[28], 0xFF) << "the word goes out as stored";
    EXPECT_EQ(bytes[31], 0xFF);

    const std::optional<Packet> decoded = Packet::decodeBinary(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->flags, 0x1Fu);
    EXPECT_TRUE(decoded->carryingCore());
    EXPECT_TRUE(decoded->insideMercy());
    EXPECT_EQ(decoded->warthogSeat(), 6);
}

// The seat is stored as seat + 1 clamped to 0..7: seats below -1 read back as -1, seats above 6 as
// 6, and the int64 extremes clamp the same way.
TEST(TeskCoopPlayerStatePacketV1170, ClampsTheSeat)
{
    struct Case {
        std::int64_t seat;
        std::uint32_t storedCode;
        std::int64_t readBack;
    };
    const Case cases[] = {
        {-1, 0, -1},
        {0, 1, 0},
        {6, 7, 6},
        {9, 7, 6},
        {-4, 0, -1},
        {std::numeric_limits<std::int64_t>::max(), 7, 6},
        {std::numeric_limits<std::int64_t>::min(), 0, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.seat);
        const Packet packet(1, {}, 0.0f, 0.0f, true, true, test.seat, "SEAT");
        EXPECT_EQ(packet.flags >> 2, test.storedCode);
        EXPECT_EQ(packet.warthogSeat(), test.readBack);
        EXPECT_TRUE(packet.carryingCore());
        EXPECT_TRUE(packet.insideMercy());
    }
}

// Callsigns are cut to 16 characters, not bytes, a letter with its combining accent or a joined
// emoji counting as one; an invalid byte such as 0xFF becomes U+FFFD.
TEST(TeskCoopPlayerStatePacketV1170, CutsCallsignsByCharacter)
{
    EXPECT_EQ(packetWithCallsign("ABCDEFGHIJKLMNOPQRST").callsign16, "ABCDEFGHIJKLMNOP");
    // Sixteen letters each written with a combining accent: 48 bytes, 16 characters.
    std::string accented;
    for (int letter = 0; letter < 20; ++letter) {
        accented += "e\u0301";
    }
    EXPECT_EQ(packetWithCallsign(accented).callsign16, accented.substr(0, 16 * 3));
    // An emoji family is one character however many code points it joins.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(packetWithCallsign(family + "ABCDEFGHIJKLMNOPQ").callsign16,
              family + "ABCDEFGHIJKLMNO");
    EXPECT_EQ(packetWithCallsign("AB\xFF").callsign16, "AB\uFFFD");
}

// On the wire the callsign is cut to 16 bytes even mid-character; decoding stops at the first zero
// byte, turns each broken byte into U+FFFD and reads an empty callsign as "OPERATOR".
TEST(TeskCoopPlayerStatePacketV1170, ReadsCallsignsFromTheWire)
{
    const Bytes empty = packetWithCallsign("").encodeBinary();
    EXPECT_EQ(callsignField(empty), std::string(16, '\0'));
    EXPECT_EQ(Packet::decodeBinary(empty)->callsign16, "OPERATOR");

    // Sixteen characters but 17 bytes: the é is cut after its first byte.
    const Bytes cut = packetWithCallsign("ABCDEFGHIJKLMNOé").encodeBinary();
    EXPECT_EQ(callsignField(cut), "ABCDEFGHIJKLMNO\xC3");
    EXPECT_EQ(Packet::decodeBinary(cut)->callsign16, "ABCDEFGHIJKLMNO\uFFFD");

    Bytes edited = packetWithCallsign("ABCDEFGHIJKLMNOP").encodeBinary();
    edited[34] = 0; // The callsign ends at the first zero byte.
    EXPECT_EQ(Packet::decodeBinary(edited)->callsign16, "AB");
    edited[32] = 0xFF;
    edited[33] = 0x80;
    EXPECT_EQ(Packet::decodeBinary(edited)->callsign16, "\uFFFD\uFFFD");
    edited[32] = 0;
    EXPECT_EQ(Packet::decodeBinary(edited)->callsign16, "OPERATOR");
}
