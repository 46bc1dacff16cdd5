/*
 * Converts the multi-title distribution receipt to and from JSON, handing each packaged title to
 * the per-title entry's own toJSON and fromJSON.
 */
#include "export/TeskSteamMultiTitleDistReceiptV1095.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskSteamMultiTitleDistReceiptV1095::toJSON() const
{
    json::Value object = json::Value::object();
    object["distRootPath"] = distRootPath;
    // Titles are written as a JSON array in vector order, and fromJSON appends them back in array
    // order, so each title keeps its position through a round trip, as the receipt equality test
    // needs.
    json::Value entries = json::Value::array();
    for (const TeskSteamTitleDistEntryV1095& entry : packagedTitles) {
        entries.push_back(entry.toJSON());
    }
    object["packagedTitles"] = std::move(entries);
    object["allFourTitlesReady"] = allFourTitlesReady;
    object["allSPIRVMagicValid"] = allSPIRVMagicValid;
    object["buildDriverScriptPath"] = buildDriverScriptPath;
    return object;
}

TeskSteamMultiTitleDistReceiptV1095
TeskSteamMultiTitleDistReceiptV1095::fromJSON(const json::Value& value)
{
    TeskSteamMultiTitleDistReceiptV1095 receipt;
    receipt.distRootPath = json::require<std::string>(value, "distRootPath");
    for (const json::Value& entry : json::requireArray(value, "packagedTitles")) {
        receipt.packagedTitles.push_back(TeskSteamTitleDistEntryV1095::fromJSON(entry));
    }
    receipt.allFourTitlesReady = json::require<bool>(value, "allFourTitlesReady");
    receipt.allSPIRVMagicValid = json::require<bool>(value, "allSPIRVMagicValid");
    receipt.buildDriverScriptPath = json::require<std::string>(value, "buildDriverScriptPath");
    return receipt;
}
