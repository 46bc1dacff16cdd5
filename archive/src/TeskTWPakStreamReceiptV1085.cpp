/*
 * Converts a stream receipt to and from a JSON object with one key per field, named as the fields
 * are. fromJSON reads each of the nine keys back with the type toJSON wrote it from: strings,
 * 64-bit integers, doubles and one bool.
 */
#include "archive/TeskTWPakStreamReceiptV1085.h"

#include "platform/json/Json.h"

using platform::json::require;

platform::json::Value TeskTWPakStreamReceiptV1085::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    // Readers of the receipt see these key names, and fromJSON reads them back under the same
    // names, so renaming a key means changing both methods.
    value["archivePath"] = archivePath;
    value["entryCount"] = entryCount;
    value["totalRawBytes"] = totalRawBytes;
    value["totalCompressedBytes"] = totalCompressedBytes;
    value["compressionSavingsPct"] = compressionSavingsPct;
    value["allSHA256Verified"] = allSHA256Verified;
    value["mtlIOStreamBytes"] = mtlIOStreamBytes;
    value["mtlIOLatencyMs"] = mtlIOLatencyMs;
    value["mtlIOBandwidthMBps"] = mtlIOBandwidthMBps;
    return value;
}

TeskTWPakStreamReceiptV1085
TeskTWPakStreamReceiptV1085::fromJSON(const platform::json::Value& value)
{
    TeskTWPakStreamReceiptV1085 receipt;
    receipt.archivePath = require<std::string>(value, "archivePath");
    receipt.entryCount = require<std::int64_t>(value, "entryCount");
    receipt.totalRawBytes = require<std::int64_t>(value, "totalRawBytes");
    receipt.totalCompressedBytes = require<std::int64_t>(value, "totalCompressedBytes");
    receipt.compressionSavingsPct = require<double>(value, "compressionSavingsPct");
    receipt.allSHA256Verified = require<bool>(value, "allSHA256Verified");
    receipt.mtlIOStreamBytes = require<std::int64_t>(value, "mtlIOStreamBytes");
    receipt.mtlIOLatencyMs = require<double>(value, "mtlIOLatencyMs");
    receipt.mtlIOBandwidthMBps = require<double>(value, "mtlIOBandwidthMBps");
    return receipt;
}
