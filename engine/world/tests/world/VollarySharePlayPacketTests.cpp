/*
 * Pins the JSON wire form of VollarySharePlayPacket: each case is an object with one key naming
 * the case, 64-bit integers are written as exact digits, and 32-byte values as 64 lowercase hex
 * digits. Decoding the text must give back an equal packet. Unknown members are skipped, integral
 * numbers are accepted however they are written, and bad input raises platform::json DecodingError
 * with a kind, a description and a coding path. The history length limit and packet equality are
 * checked too.
 */
#include "engine/world/VollarySharePlayPacket.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <ostream>
#include <limits>

namespace {

namespace json = platform::json;

// 2^64 - 1 lies far beyond 2^53, where doubles stop holding every integer, so all twenty digits
// must survive both ways.
constexpr std::uint64_t largestSeed = std::numeric_limits<std::uint64_t>::max();

// Bytes 0, 1, ..., 31 and their wire text.
constexpr VollarySharePlayPacket::Bytes32 counting = [] {
    VollarySharePlayPacket::Bytes32 bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = std::uint8_t(index);
    }
    return bytes;
}();
// Two lowercase hex digits per byte, 64 characters for the 32 bytes.
const std::string countingHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(VollarySharePlayPacket, EncodesCompactlyWithExactDigits)
{
    // (1 << 53) + 1 = 9007199254740993 is the smallest integer a double cannot hold, and (1 << 32)
    // | 3 = 4294967299 needs more than 32 bits; either would come out wrong if a number passed
    // through a double or a 32-bit int.
    const struct {
        VollarySharePlayPacket packet;
        std::string text;
    } cases[]{
        {VollarySharePlayPacket::matchReset(largestSeed, 3, 2),
         R"({"matchReset":{"seed":18446744073709551615,"modeIndex":3,"realmIndex":2}})"},
        {VollarySharePlayPacket::matchReset(0, 0, 0),
         R"({"matchReset":{"seed":0,"modeIndex":0,"realmIndex":0}})"},
        {VollarySharePlayPacket::gameAction(12, 1, -1, (1ULL << 53) + 1),
         R"({"gameAction":{"turnNumber":12,"seatIndex":1,"actionID":-1,)"
         R"("rngStateBefore":9007199254740993}})"},
        {VollarySharePlayPacket::diceCommit(1, 0, 2, counting),
         R"({"diceCommit":{"matchNumber":1,"seatIndex":0,"throwNumber":2,"commitment":")" +
             countingHex + R"("}})"},
        {VollarySharePlayPacket::diceReveal(-1, 7, 0, counting),
         R"({"diceReveal":{"matchNumber":-1,"seatIndex":7,"throwNumber":0,"share":")" +
             countingHex + R"("}})"},
        {VollarySharePlayPacket::matchState((1LL << 32) | 3, counting),
         R"({"matchState":{"turnNumber":4294967299,"fingerprint":")" + countingHex + R"("}})"},
        {VollarySharePlayPacket::matchHistory(
             {.reset = {.seed = largestSeed, .modeIndex = 3, .realmIndex = 1},
              .actions = {{.seatIndex = 0, .actionID = 0, .rngStateBefore = largestSeed},
                          {.seatIndex = 1, .actionID = -2, .rngStateBefore = 5}},
              .fingerprint = counting}),
         R"({"matchHistory":{"seed":18446744073709551615,"modeIndex":3,"realmIndex":1,)"
         R"("actions":[[0,0,18446744073709551615],[1,-2,5]],"fingerprint":")" +
             countingHex + R"("}})"},
        {VollarySharePlayPacket::matchHistory({}),
         R"({"matchHistory":{"seed":0,"modeIndex":0,"realmIndex":0,"actions":[],)"
         R"("fingerprint":")" +
             std::string(64, '0') + R"("}})"},
        {VollarySharePlayPacket::gameAction(std::numeric_limits<std::int64_t>::min(), 0,
                                            std::numeric_limits<std::int64_t>::max(), largestSeed),
         R"({"gameAction":{"turnNumber":-9223372036854775808,"seatIndex":0,)"
         R"("actionID":9223372036854775807,"rngStateBefore":18446744073709551615}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.packet.encodedJSON(), c.text);
        // Decoding the exact text must give an equal packet, so the two directions agree.
        EXPECT_EQ(VollarySharePlayPacket::decodeJSON(c.text), c.packet) << c.text;
    }
}

TEST(VollarySharePlayPacket, IgnoresMembersOfOtherNames)
{
    // The unknown keys at both levels are skipped, and the members may come in any order.
    EXPECT_EQ(
        VollarySharePlayPacket::decodeJSON(
            R"({"version":2,"matchReset":{"realmIndex":1,"extra":[],"seed":9,"modeIndex":2}})"),
        VollarySharePlayPacket::matchReset(9, 2, 1));
    EXPECT_EQ(VollarySharePlayPacket::decodeJSON(
                  R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":4,)"
                  R"("rngStateBefore":77},"note":null})"),
              VollarySharePlayPacket::gameAction(1, 0, 4, 77));
    // An exactly integral number is an integer, however it is written.
    EXPECT_EQ(VollarySharePlayPacket::decodeJSON(
                  R"({"matchReset":{"seed":5.0,"modeIndex":1e0,"realmIndex":0}})"),
              VollarySharePlayPacket::matchReset(5, 1, 0));
}

// The name doubles as the test suffix through the lambda at the end of the instantiation, so it
// must be a valid gtest name.
struct DecodingFailureCase {
    const char* name;
    const char* text;
    json::DecodingErrorKind kind;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodingFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class VollarySharePlayPacketDecodingFailure : public testing::TestWithParam<DecodingFailureCase> {};

TEST_P(VollarySharePlayPacketDecodingFailure, RaisesTheDecoderError)
{
    try {
        VollarySharePlayPacket::decodeJSON(GetParam().text);
        // Reaching this line means the text decoded when it should have thrown.
        FAIL() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
    }
}

// Malformed text and bad hex are dataCorrupted; a wrong JSON type or an integer out of range is
// typeMismatch, a null is valueNotFound and an absent key is keyNotFound. The history cases carry
// an empty fingerprint, which alone would be dataCorrupted, yet expect typeMismatch, so a bad
// action is reported before the fingerprint.
INSTANTIATE_TEST_SUITE_P(
    Cases, VollarySharePlayPacketDecodingFailure,
    testing::Values(
        DecodingFailureCase{"NotJSON", R"({"matchReset":)", json::DecodingErrorKind::dataCorrupted},
        DecodingFailureCase{"Array", "[]", json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"CaseNotAnObject", R"({"matchReset":[1,2,3]})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"CaseNull", R"({"gameAction":null})",
                            json::DecodingErrorKind::valueNotFound},
        DecodingFailureCase{"MissingRngState",
                            R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0}})",
                            json::DecodingErrorKind::keyNotFound},
        DecodingFailureCase{"NullSeed",
                            R"({"matchReset":{"seed":null,"modeIndex":0,"realmIndex":0}})",
                            json::DecodingErrorKind::valueNotFound},
        DecodingFailureCase{"NegativeSeed",
                            R"({"matchReset":{"seed":-1,"modeIndex":0,"realmIndex":0}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"SeedBeyond64Bits",
                            R"({"matchReset":{"seed":18446744073709551616,"modeIndex":0,)"
                            R"("realmIndex":0}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"FractionalMode",
                            R"({"matchReset":{"seed":1,"modeIndex":1.5,"realmIndex":0}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{
            "UpperCaseHex",
            R"({"matchState":{"turnNumber":1,"fingerprint":")"
            R"(000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"}})",
            json::DecodingErrorKind::dataCorrupted},
        DecodingFailureCase{"ShortHex",
                            R"({"diceReveal":{"matchNumber":1,"seatIndex":0,"throwNumber":0,)"
                            R"("share":"00010203"}})",
                            json::DecodingErrorKind::dataCorrupted},
        DecodingFailureCase{
            "NotHex",
            R"({"diceCommit":{"matchNumber":1,"seatIndex":0,"throwNumber":0,)"
            R"("commitment":")"
            R"(00010203040506070809xx0b0c0d0e0f101112131415161718191a1b1c1d1e1f"}})",
            json::DecodingErrorKind::dataCorrupted},
        DecodingFailureCase{"NumberForBytes",
                            R"({"diceCommit":{"matchNumber":1,"seatIndex":0,"throwNumber":0,)"
                            R"("commitment":5}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"HistoryActionOfTwo",
                            R"({"matchHistory":{"seed":1,"modeIndex":0,"realmIndex":0,)"
                            R"("actions":[[0,0]],"fingerprint":""}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"HistoryActionNotAnArray",
                            R"({"matchHistory":{"seed":1,"modeIndex":0,"realmIndex":0,)"
                            R"("actions":[{"seat":0}],"fingerprint":""}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"HistoryNegativeState",
                            R"({"matchHistory":{"seed":1,"modeIndex":0,"realmIndex":0,)"
                            R"("actions":[[0,0,-1]],"fingerprint":""}})",
                            json::DecodingErrorKind::typeMismatch},
        DecodingFailureCase{"StringAction",
                            R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":"0",)"
                            R"("rngStateBefore":1}})",
                            json::DecodingErrorKind::typeMismatch}),
    [](const testing::TestParamInfo<DecodingFailureCase>& info) { return info.param.name; });

TEST(VollarySharePlayPacket, AHistoryHoldsAtMostItsMaximumOfActions)
{
    VollarySharePlayPacket::MatchHistory history;
    // Every action is filled with the longest values, so this is the longest history text that may
    // be sent.
    history.actions.resize(VollarySharePlayPacket::MatchHistory::maximumActions,
                           {.seatIndex = 1, .actionID = 4, .rngStateBefore = largestSeed});
    const std::string longest = VollarySharePlayPacket::matchHistory(history).encodedJSON();
    // 48 KiB is the size the encoded text must stay below.
    EXPECT_LT(longest.size(), 48u * 1024) << "well inside one frame of the table link";
    EXPECT_EQ(VollarySharePlayPacket::decodeJSON(longest),
              VollarySharePlayPacket::matchHistory(history));
    // One action past maximumActions must be refused on decoding as dataCorrupted.
    history.actions.push_back({});
    try {
        VollarySharePlayPacket::decodeJSON(
            VollarySharePlayPacket::matchHistory(history).encodedJSON());
        FAIL() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::dataCorrupted) << error.what();
    }
}

TEST(VollarySharePlayPacket, NeedsExactlyOneCaseKey)
{
    // No key, one unknown key, and two case keys all fail the same way; since unknown members are
    // skipped, {"other":{}} counts as having no case key.
    for (const char* text :
         {"{}", R"({"other":{}})",
          R"({"matchState":{"turnNumber":1,"fingerprint":""},"diceCommit":{}})",
          R"({"matchReset":{"seed":1,"modeIndex":0,"realmIndex":0},)"
          R"("gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0,"rngStateBefore":1}})"}) {
        try {
            VollarySharePlayPacket::decodeJSON(text);
            // ADD_FAILURE rather than FAIL, so the loop still tries the other texts.
            ADD_FAILURE() << text << " decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), json::DecodingErrorKind::typeMismatch) << text;
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.") << text;
            // The error lies in the top-level object itself, so its coding path is empty.
            EXPECT_EQ(error.codingPath(), "") << text;
        }
    }
}

TEST(VollarySharePlayPacket, NamesTheCaseAndKeyOfAMissingValue)
{
    try {
        VollarySharePlayPacket::decodeJSON(
            R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0}})");
        FAIL() << "decoded";
    } catch (const json::DecodingError& error) {
        // The path joins the case key and the missing member with a dot.
        EXPECT_EQ(error.codingPath(), "gameAction.rngStateBefore");
    }
}

TEST(VollarySharePlayPacket, ComparesCaseAndEveryValue)
{
    const VollarySharePlayPacket action = VollarySharePlayPacket::gameAction(3, 1, 2, 99);
    EXPECT_EQ(action, VollarySharePlayPacket::gameAction(3, 1, 2, 99));
    EXPECT_NE(action, VollarySharePlayPacket::gameAction(4, 1, 2, 99));
    EXPECT_NE(action, VollarySharePlayPacket::gameAction(3, 0, 2, 99));
    EXPECT_NE(action, VollarySharePlayPacket::gameAction(3, 1, 1, 99));
    EXPECT_NE(action, VollarySharePlayPacket::gameAction(3, 1, 2, 98));
    // Equality compares the case first: the same zeros under different cases are unequal, and
    // changing any one value breaks equality.
    EXPECT_NE(VollarySharePlayPacket::matchReset(0, 0, 0),
              VollarySharePlayPacket::gameAction(0, 0, 0, 0));
    EXPECT_NE(VollarySharePlayPacket::matchReset(1, 2, 3),
              VollarySharePlayPacket::matchReset(1, 2, 0));
}

} // namespace
