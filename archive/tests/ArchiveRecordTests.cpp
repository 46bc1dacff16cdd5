/*
 * Tests how the archive's three JSON records (entry, manifest, stream receipt) encode and decode.
 * They check that keys come out in declaration order and that records survive a round trip through
 * both compact and pretty text. They also check that decoding rejects wrong, missing or null
 * fields with the expected error kind and coding path. expectDecodingError drives every failure
 * case: each case edits a freshly encoded value before decoding it.
 */
#include "archive/TeskTWPakManifestV1085.h"

#include "platform/json/Json.h"
#include "archive/TeskTWPakStreamReceiptV1085.h"

#include <functional>
#include <gtest/gtest.h>

using platform::json::DecodingError;
using platform::json::DecodingErrorKind;
using platform::json::Value;

namespace {

const TeskTWPakEntryV1085 sampleEntry{"board.twmesh", 300, 120, 40, "ab01"};

// Passes only when Record::fromJSON throws DecodingError with the given kind and path. Any other
// exception type escapes and fails the whole test rather than just this case.
template <class Record>
void expectDecodingError(const Value& value, DecodingErrorKind kind, std::string_view codingPath,
                         std::string_view caseName)
{
    try {
        Record::fromJSON(value);
        // ADD_FAILURE is non-fatal, so a case that wrongly decodes is reported by name and the
        // loop in the caller goes on to the next case.
        ADD_FAILURE() << caseName << ": decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), kind) << caseName;
        EXPECT_EQ(error.codingPath(), codingPath) << caseName;
    }
}

} // namespace

TEST(ArchiveRecords, EncodeTheirFieldsInDeclarationOrder)
{
    EXPECT_EQ(platform::json::encodeCompact(sampleEntry.toJSON()),
              R"({"name":"board.twmesh","uncompressedBytes":300,"compressedBytes":120,)"
              R"("payloadOffset":40,"sha256Hex":"ab01"})");

    // Only the manifest's prefix is compared, because the nested entry text was already checked
    // above; the decode below then proves the whole manifest round-trips.
    const TeskTWPakManifestV1085 manifest{"TWAK", 1165, "LZFSE", {sampleEntry}};
    const std::string manifestText = platform::json::encodeCompact(manifest.toJSON());
    EXPECT_TRUE(manifestText.starts_with(
        R"({"magic":"TWAK","version":1165,"compressionAlgorithm":"LZFSE","entries":[{"name")"));
    EXPECT_EQ(TeskTWPakManifestV1085::fromJSON(platform::json::decode(manifestText)), manifest);

    const TeskTWPakStreamReceiptV1085 receipt{
        "/vault/pack.twpak", 2, 1000, 400, 60.0, true, 400, 0.2, 1907.3};
    const Value receiptValue = receipt.toJSON();
    std::vector<std::string> keys;
    // Iterating the object yields keys in insertion order, which is what lets this check the
    // receipt's declaration order.
    for (auto item = receiptValue.begin(); item != receiptValue.end(); ++item) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"archivePath", "entryCount", "totalRawBytes",
                                              "totalCompressedBytes", "compressionSavingsPct",
                                              "allSHA256Verified", "mtlIOStreamBytes",
                                              "mtlIOLatencyMs", "mtlIOBandwidthMBps"}));
    // Decoding pretty-printed text must give the same receipt as the compact form, so whitespace
    // in the manifest text is not significant to the decoder.
    EXPECT_EQ(TeskTWPakStreamReceiptV1085::fromJSON(
                  platform::json::decode(platform::json::encodePretty(receiptValue))),
              receipt);
}

// Each case distinguishes three failures: a present value of the wrong shape gives typeMismatch,
// an absent key gives keyNotFound, and an explicit null gives valueNotFound.
TEST(ArchiveRecords, EntryDecodingIsStrict)
{
    struct Case {
        std::string_view name;
        std::function<void(Value&)> edit;
        DecodingErrorKind kind;
        std::string_view codingPath;
    };
    const std::vector<Case> cases = {
        {"fractional size", [](Value& v) { v["uncompressedBytes"] = 1.5; },
         DecodingErrorKind::typeMismatch, "uncompressedBytes"},
        {"negative size", [](Value& v) { v["compressedBytes"] = -1; },
         DecodingErrorKind::typeMismatch, "compressedBytes"},
        {"negative offset", [](Value& v) { v["payloadOffset"] = -1; },
         DecodingErrorKind::typeMismatch, "payloadOffset"},
        {"size as text", [](Value& v) { v["uncompressedBytes"] = "300"; },
         DecodingErrorKind::typeMismatch, "uncompressedBytes"},
        {"name as number", [](Value& v) { v["name"] = 3; }, DecodingErrorKind::typeMismatch,
         "name"},
        {"missing digest", [](Value& v) { v.erase("sha256Hex"); }, DecodingErrorKind::keyNotFound,
         "sha256Hex"},
        {"null offset", [](Value& v) { v["payloadOffset"] = nullptr; },
         DecodingErrorKind::valueNotFound, "payloadOffset"},
    };
    for (const Case& testCase : cases) {
        // Re-encoded for every case so one case's edit never leaks into the next.
        Value value = sampleEntry.toJSON();
        testCase.edit(value);
        expectDecodingError<TeskTWPakEntryV1085>(value, testCase.kind, testCase.codingPath,
                                                 testCase.name);
    }

    // An integral number written with a fraction is still a whole size; unknown keys are ignored.
    Value value = sampleEntry.toJSON();
    // 300.0 equals the stored 300, so it decodes, whereas 1.5 above does not.
    value["uncompressedBytes"] = 300.0;
    value["comment"] = "ignored";
    EXPECT_EQ(TeskTWPakEntryV1085::fromJSON(value), sampleEntry);
}

TEST(ArchiveRecords, ManifestAndReceiptRequireEveryKey)
{
    Value manifest = TeskTWPakManifestV1085{"TWAK", 1165, "LZFSE", {}}.toJSON();
    manifest.erase("version");
    expectDecodingError<TeskTWPakManifestV1085>(manifest, DecodingErrorKind::keyNotFound, "version",
                                                "manifest without version");
    // Restoring version leaves entries as the only fault, so the expected typeMismatch is not
    // masked by a keyNotFound for version.
    manifest["version"] = 1165;
    manifest["entries"] = Value::object();
    expectDecodingError<TeskTWPakManifestV1085>(manifest, DecodingErrorKind::typeMismatch,
                                                "entries", "entries not an array");

    // A default-constructed receipt still encodes every key, so erasing one tests only that key's
    // absence.
    Value receipt = TeskTWPakStreamReceiptV1085{}.toJSON();
    receipt.erase("mtlIOLatencyMs");
    expectDecodingError<TeskTWPakStreamReceiptV1085>(receipt, DecodingErrorKind::keyNotFound,
                                                     "mtlIOLatencyMs", "receipt without latency");
    // Latency is put back so that the fractional entryCount is the only remaining fault.
    receipt["mtlIOLatencyMs"] = 0.2;
    receipt["entryCount"] = 2.5;
    expectDecodingError<TeskTWPakStreamReceiptV1085>(receipt, DecodingErrorKind::typeMismatch,
                                                     "entryCount", "fractional entry count");
}
