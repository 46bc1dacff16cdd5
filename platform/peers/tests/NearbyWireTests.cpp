/*
 * Tests the beacon and control-message codecs. Each sample is written, read back equal, and
 * refused when cut to any shorter prefix or given one extra byte. Field limits are checked from
 * both sides: the writer returns an empty vector for an out-of-bounds beacon, and the reader
 * refuses hand-altered bytes the writer would never produce. Discovery keys must come in strict
 * order, datagrams must stay within their size bound, and the kind byte must be one the reader
 * knows.
 */
#include "platform/peers/NearbyWire.h"

#include <gtest/gtest.h>

namespace platform::peers {
namespace {

// Fixed sample: a 16-byte id, a key of 0xC4 bytes, a display name ending in a two-byte UTF-8
// sequence, and a discovery entry with an empty value, so round trips cover non-ASCII text and
// empty strings.
Beacon sampleBeacon()
{
    PublicKey identityKey{};
    identityKey.fill(0xC4);
    return Beacon{PeerId{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, identityKey,
                  "tw-sootmire-v9", "Ada's Mac \xC3\xA9",
                  DiscoveryInfo{{"room", "NYC-6AVE"}, {"empty", ""}}};
}

ControlMessage sampleMessage(ControlKind kind)
{
    // The trailing empty braces start every optional field empty. The branches below fill only
    // those the test gives each kind, so a round trip also compares the unfilled fields as empty.
    ControlMessage message{kind, PeerId{1}, PeerId{2}, 0x0102030405060708, {}, {}, {}, {}, {}};
    if (kind == ControlKind::invitation || kind == ControlKind::acceptance) {
        message.publicKey.fill(0xAB);
        message.identityKey.fill(0xCD);
        message.displayName = "Bea";
    }
    if (kind == ControlKind::probe) {
        message.identityKey.fill(0xCD);
    } else if (kind == ControlKind::sealed) {
        // The body is the tag plus five bytes, longer than the header + tag + 1 bound at which the
        // truncation loop below stops.
        message.sealedBody.assign(authenticationTagBytes + 5, 0x5A);
    } else {
        message.handshakeTag.fill(0x7E);
    }
    return message;
}

TEST(NearbyWire, BeaconRoundTripsAndEveryTruncationIsRefused)
{
    const std::vector<std::uint8_t> bytes = writeBeacon(sampleBeacon());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(readBeacon(bytes), sampleBeacon());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // Lengths 0 through size − 1 must each fail, so no field may be read past the end and no
        // trailing field is optional.
        EXPECT_FALSE(readBeacon(std::span(bytes).first(length))) << length;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    // The reader also requires the input to end exactly where the last field ends.
    EXPECT_FALSE(readBeacon(longer));
}

TEST(NearbyWire, BeaconFieldsOutsideTheirLimitsAreRefusedBothWays)
{
    struct Case {
        const char* name;
        void (*change)(Beacon&);
    };
    // Each case pushes one field past a limit and the writer must answer with an empty vector. A
    // 16-byte service type, a 64-byte name and a 129-byte value are refused. Adding keys a to e
    // brings the sample's two entries to seven, which is also refused.
    const Case cases[] = {
        {"service type too long",
         [](Beacon& b) {
             b.serviceType = std::string(16, 's');
         }},
        {"empty name",
         [](Beacon& b) {
             b.displayName.clear();
         }},
        {"name too long",
         [](Beacon& b) {
             b.displayName = std::string(64, 'n');
         }},
        {"control character",
         [](Beacon& b) {
             b.displayName = "a\nb";
         }},
        {"ill-formed UTF-8",
         [](Beacon& b) {
             // "\xC0\x80" is an overlong encoding and "\xED\xA0\x80" encodes a UTF-16 surrogate;
             // both are ill-formed UTF-8.
             b.displayName = "\xC0\x80";
         }},
        {"surrogate",
         [](Beacon& b) {
             b.displayName = "\xED\xA0\x80";
         }},
        {"value too long",
         [](Beacon& b) {
             b.discoveryInfo["room"] = std::string(129, 'r');
         }},
        {"too many entries",
         [](Beacon& b) {
             for (char key = 'a'; key < 'f'; ++key) {
                 b.discoveryInfo[std::string(1, key)] = "v";
             }
         }},
    };
    for (const Case& testCase : cases) {
        Beacon beacon = sampleBeacon();
        testCase.change(beacon);
        EXPECT_TRUE(writeBeacon(beacon).empty()) << testCase.name;
    }

    // The reader checks the same limits on bytes that our writer would never make.
    const std::vector<std::uint8_t> good = writeBeacon(sampleBeacon());
    // The header takes 8 bytes, then 16 of id, 32 of key and one length byte, then the service
    // type's own bytes. For "tw-sootmire-v9" that is 8 + 16 + 32 + 1 + 14 = 71.
    const std::size_t nameLengthOffset = 8 + 16 + 32 + 1 + sampleBeacon().serviceType.size();
    struct ByteCase {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    };
    // Offset 56 is 8 + 16 + 32, the service type's length byte. A value of 200 there is far past
    // the 16 bytes the writer already refuses.
    const ByteCase byteCases[] = {
        {"magic", 0, 'X'},
        {"version", 4, 1},
        {"kind", 5, 1},
        {"reserved", 6, 1},
        {"service type length", 56, 200},
        {"name length beyond the limit", nameLengthOffset, 64},
        {"control character in name", nameLengthOffset + 1, 0x07},
    };
    for (const ByteCase& testCase : byteCases) {
        std::vector<std::uint8_t> bytes = good;
        // Each case alters one byte of an otherwise valid beacon, so a refusal can only come from
        // that field's check.
        bytes[testCase.offset] = testCase.value;
        EXPECT_FALSE(readBeacon(bytes)) << testCase.name;
    }
}

TEST(NearbyWire, DiscoveryKeysOutOfOrderOrRepeatedAreRefused)
{
    Beacon beacon = sampleBeacon();
    // The two keys differ only in their last letter, so editing one byte of the second can make it
    // equal to the first or sort before it.
    beacon.discoveryInfo = {{"room", "A"}, {"roon", "B"}};
    std::vector<std::uint8_t> bytes = writeBeacon(beacon);
    // Turns the second key into the first.
    const auto second =
        std::search(bytes.begin(), bytes.end(), std::begin("roon"), std::begin("roon") + 4);
    ASSERT_NE(second, bytes.end());
    // Now "room" twice, a repeat.
    second[3] = 'm';
    EXPECT_FALSE(readBeacon(bytes));
    // Now "rooa", which sorts before "room". Both refusals mean the reader takes keys only in
    // strictly increasing order.
    second[3] = 'a';
    EXPECT_FALSE(readBeacon(bytes));
}

TEST(NearbyWire, ControlMessagesRoundTripAndTruncationsAreRefused)
{
    for (const ControlKind kind :
         {ControlKind::invitation, ControlKind::acceptance, ControlKind::refusal,
          ControlKind::sealed, ControlKind::probe, ControlKind::probeAnswer}) {
        const ControlMessage message = sampleMessage(kind);
        const std::vector<std::uint8_t> bytes = writeControl(message);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(readControl(bytes), message);
        // A sealed body may be any length above the tag, so only the fixed part is checked.
        const std::size_t shortest = kind == ControlKind::sealed
                                         ? sealedHeaderBytes + authenticationTagBytes + 1
                                         : bytes.size();
        for (std::size_t length = 0; length < shortest; ++length) {
            EXPECT_FALSE(readControl(std::span(bytes).first(length)))
                << static_cast<int>(kind) << " at " << length;
        }
        // For a sealed message an extra byte only lengthens the body, so only the fixed-size kinds
        // must refuse it.
        if (kind != ControlKind::sealed) {
            std::vector<std::uint8_t> longer = bytes;
            longer.push_back(0);
            EXPECT_FALSE(readControl(longer));
        }
    }
}

TEST(NearbyWire, OversizedDatagramsAndUnknownKindsAreRefused)
{
    ControlMessage sealed = sampleMessage(ControlKind::sealed);
    // Header plus body comes to exactly maximumDatagramBytes. The reader accepts that, and one
    // byte more is refused both by the reader and, as an empty result, by the writer.
    sealed.sealedBody.assign(maximumDatagramBytes - sealedHeaderBytes, 1);
    std::vector<std::uint8_t> bytes = writeControl(sealed);
    ASSERT_EQ(bytes.size(), maximumDatagramBytes);
    EXPECT_TRUE(readControl(bytes));
    bytes.push_back(1);
    EXPECT_FALSE(readControl(bytes));
    sealed.sealedBody.push_back(1);
    EXPECT_TRUE(writeControl(sealed).empty());

    std::vector<std::uint8_t> unknown = writeControl(sampleMessage(ControlKind::refusal));
    // Offset 5 is the kind byte. Values 0, 7 and 255 must all be refused, while the six kinds
    // tested above read back.
    for (const std::uint8_t kind : {0, 7, 255}) {
        unknown[5] = kind;
        EXPECT_FALSE(readControl(unknown)) << int{kind};
    }
}

} // namespace
} // namespace platform::peers
