/*
 * Tests the deterministic JSON coding of SimWorldSnapshot. A small fixed snapshot must encode to
 * one exact compact string with sorted keys and decode back to an equal value. Snapshots with
 * extreme values must give identical bytes on every encoding and decode exactly. The tests also
 * check that decoding accepts keys in any order, skips unknown keys and keeps stored values as
 * they are. Each kind of malformed input must throw a DecodingError of a specific kind, and
 * non-finite doubles must fail to encode with EncodingError.
 */
#include "TallowickSimCore/SimWorldSnapshot.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace json = platform::json;

namespace {

// Shared fixture of one cargo body and one chip. The expected JSON below shows that the
// constructor leaves integrity at 1, crackCount at 0 and currentValueUSD equal to initialValueUSD
// (300).
SimWorldSnapshot smallSnapshot()
{
    SimCargoBody body("Urn", SimVec3{0.5, -1.0, 2.0}, 12.0, 300.0, 1.5);
    body.velocity = SimVec3{0.1, 0.0, -3.0};
    return SimWorldSnapshot{
        .schemaVersion = 3,
        .gameID = "a/b",
        .tick = 42,
        .cargo = {body},
        .chips = {SimPlacedChip("c1", SimChipModuleKind::amxTensorCore, 2, -1, 2)},
    };
}

TEST(SimWorldSnapshot, EncodesCompactlyWithEveryObjectsKeysSorted)
{
    // Exact bytes. Keys are sorted at every nesting level (cargo, chips, gameID, schemaVersion,
    // tick), and whole doubles print without ".0" (12.0 as 12). The chip kind is written as its
    // display name "AMX Tensor Core", and '/' in gameID is escaped as "\/".
    EXPECT_EQ(
        smallSnapshot().encodeDeterministicJSON(),
        "{\"cargo\":[{\"crackCount\":0,\"currentValueUSD\":300,\"impactThresholdG\":1.5,"
        "\"initialValueUSD\":300,\"integrity\":1,\"label\":\"Urn\",\"massKg\":12,"
        "\"position\":{\"x\":0.5,\"y\":-1,\"z\":2},\"velocity\":{\"x\":0.1,\"y\":0,\"z\":-3}}],"
        "\"chips\":[{\"col\":-1,\"id\":\"c1\",\"kind\":\"AMX Tensor Core\",\"row\":2,"
        "\"tier\":2}],\"gameID\":\"a\\/b\",\"schemaVersion\":3,\"tick\":42}");

    // Empty arrays are still written as [] rather than left out, and that form must decode to an
    // equal snapshot.
    const SimWorldSnapshot empty{
        .schemaVersion = 1, .gameID = "g", .tick = 0, .cargo = {}, .chips = {}};
    EXPECT_EQ(empty.encodeDeterministicJSON(),
              "{\"cargo\":[],\"chips\":[],\"gameID\":\"g\",\"schemaVersion\":1,\"tick\":0}");
    EXPECT_EQ(SimWorldSnapshot::decodeDeterministicJSON(empty.encodeDeterministicJSON()), empty);
}

TEST(SimWorldSnapshot, EqualSnapshotsGiveIdenticalBytesThatDecodeExactly)
{
    SimWorldSnapshot awkward = smallSnapshot();
    // 2^64−1 has no exact double form, so the later tick check only passes if decoding keeps the
    // full unsigned integer.
    awkward.tick = std::numeric_limits<std::uint64_t>::max();
    awkward.gameID = "Vornack Sootmire \u00E9";
    // 0.1 + 0.2 is not the double 0.3, so exact equality after decoding needs the encoder to print
    // enough digits to round-trip it.
    awkward.cargo[0].integrity = 0.1 + 0.2;
    // The smallest subnormal, the largest double, a tiny negative value and the int64 minimum push
    // number printing and parsing to their limits.
    awkward.cargo[0].massKg = std::numeric_limits<double>::denorm_min();
    awkward.cargo[0].initialValueUSD = std::numeric_limits<double>::max();
    awkward.cargo[0].position.x = -1e-300;
    awkward.cargo[0].crackCount = std::numeric_limits<std::int64_t>::min();
    // A duplicate chip must survive both directions as two entries.
    awkward.chips.push_back(awkward.chips[0]);

    const std::string bytes = awkward.encodeDeterministicJSON();
    // Bytes must depend only on the value: a second encoding and an encoding of a copy must match.
    EXPECT_EQ(bytes, awkward.encodeDeterministicJSON());
    const SimWorldSnapshot copy = awkward;
    EXPECT_EQ(copy.encodeDeterministicJSON(), bytes);
    const SimWorldSnapshot decoded = SimWorldSnapshot::decodeDeterministicJSON(bytes);
    EXPECT_EQ(decoded, awkward);
    EXPECT_EQ(decoded.tick, std::numeric_limits<std::uint64_t>::max());

    // No whitespace outside strings.
    bool insideString = false;
    // Tracks whether the scan is inside a string literal. The character after a backslash is
    // skipped, so an escaped quote does not flip the state, and the space inside gameID is not
    // counted as whitespace.
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const char character = bytes[index];
        if (insideString && character == '\\') {
            ++index;
            continue;
        }
        if (character == '"') {
            insideString = !insideString;
        }
        if (!insideString) {
            EXPECT_TRUE(character != ' ' && character != '\n' && character != '\t') << index;
        }
    }
}

TEST(SimWorldSnapshot, DecodingAcceptsAnyKeyOrderAndIgnoresUnknownKeys)
{
    // Same content as smallSnapshot, with keys reordered at every level, an unescaped '/', and
    // unknown keys "extra" and "glow" that decoding must skip.
    const std::string reordered =
        "{\"tick\":42,\"schemaVersion\":3,\"extra\":[1,2],\"gameID\":\"a/b\","
        "\"chips\":[{\"tier\":2,\"row\":2,\"kind\":\"AMX Tensor Core\",\"id\":\"c1\",\"col\":-1,"
        "\"glow\":true}],"
        "\"cargo\":[{\"velocity\":{\"z\":-3,\"y\":0,\"x\":0.1},\"position\":{\"z\":2,\"x\":0.5,"
        "\"y\":-1},\"massKg\":12,\"label\":\"Urn\",\"integrity\":1,\"initialValueUSD\":300,"
        "\"impactThresholdG\":1.5,\"currentValueUSD\":300,\"crackCount\":0}]}";
    EXPECT_EQ(SimWorldSnapshot::decodeDeterministicJSON(reordered), smallSnapshot());
}

TEST(SimWorldSnapshot, DecodedValuesAreTakenAsStored)
{
    // toJSON gives the tree the encoder writes; editing it produces input that the encoder would
    // not make from a real snapshot. A mass of 0.25 and a tier of -4 must come back unchanged.
    json::Value value = smallSnapshot().toJSON();
    value["cargo"][0]["massKg"] = 0.25;
    value["chips"][0]["tier"] = -4;
    const SimWorldSnapshot decoded =
        SimWorldSnapshot::decodeDeterministicJSON(json::encodeCompact(value));
    EXPECT_EQ(decoded.cargo[0].massKg, 0.25);
    EXPECT_EQ(decoded.chips[0].tier, -4);
}

TEST(SimWorldSnapshot, DecodingFailures)
{
    const json::Value valid = smallSnapshot().toJSON();
    struct Case {
        const char* name;
        std::string text;
        json::DecodingErrorKind kind;
    };
    // Copies the valid tree, applies one change and encodes it compactly, so each case differs
    // from good input in exactly one place.
    const auto with = [&](auto change) {
        json::Value value = valid;
        change(value);
        return json::encodeCompact(value);
    };
    // Broken syntax gives dataCorrupted, a wrong JSON type gives typeMismatch (this includes a
    // negative or fractional value for the unsigned tick), and an absent key gives keyNotFound. A
    // kind spelled as the enumerator name instead of the display name gives dataCorrupted.
    const std::vector<Case> cases{
        {"not JSON", "{\"cargo\":[", json::DecodingErrorKind::dataCorrupted},
        {"empty", "", json::DecodingErrorKind::dataCorrupted},
        {"not an object", "[1,2]", json::DecodingErrorKind::typeMismatch},
        {"missing tick", with([](json::Value& v) { v.erase("tick"); }),
         json::DecodingErrorKind::keyNotFound},
        {"negative tick", with([](json::Value& v) { v["tick"] = -1; }),
         json::DecodingErrorKind::typeMismatch},
        {"fractional tick", with([](json::Value& v) { v["tick"] = 1.5; }),
         json::DecodingErrorKind::typeMismatch},
        {"chips not an array", with([](json::Value& v) { v["chips"] = "none"; }),
         json::DecodingErrorKind::typeMismatch},
        {"unknown chip kind", with([](json::Value& v) { v["chips"][0]["kind"] = "amxTensorCore"; }),
         json::DecodingErrorKind::dataCorrupted},
        {"missing body label", with([](json::Value& v) { v["cargo"][0].erase("label"); }),
         json::DecodingErrorKind::keyNotFound},
        {"string schema version", with([](json::Value& v) { v["schemaVersion"] = "1"; }),
         json::DecodingErrorKind::typeMismatch},
    };
    for (const Case& testCase : cases) {
        try {
            SimWorldSnapshot::decodeDeterministicJSON(testCase.text);
            // Reached only if decoding returned, which counts as a failure named after the case.
            ADD_FAILURE() << testCase.name;
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), testCase.kind) << testCase.name;
        }
    }
}

TEST(SimWorldSnapshot, NonFiniteDoublesCannotBeEncoded)
{
    // NaN and infinity have no JSON number form, so encoding must throw instead of writing them.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SimWorldSnapshot snapshot = smallSnapshot();
        snapshot.cargo[0].velocity.y = bad;
        EXPECT_THROW(snapshot.encodeDeterministicJSON(), json::EncodingError);
    }
}

} // namespace
