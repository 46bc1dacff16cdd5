/*
 * Carries the four-title packager's result as JSON-convertible data with field-wise equality. The
 * packager fills packagedTitles inside its loop, and sets both paths and both flags only after the
 * loop.
 */
#pragma once

// What the four-title distribution packager laid out.

#include "export/TeskSteamTitleDistEntryV1095.h"

#include "platform/json/JsonValue.h"

#include <string>
#include <vector>

struct TeskSteamMultiTitleDistReceiptV1095 {
    std::string distRootPath;
    std::vector<TeskSteamTitleDistEntryV1095> packagedTitles; // in table order
    bool allFourTitlesReady = false;
    // The packager starts this at true and ANDs it with each entry's spirvMagicValid.
    bool allSPIRVMagicValid = false;
    std::string buildDriverScriptPath;

    platform::json::Value toJSON() const;
    static TeskSteamMultiTitleDistReceiptV1095 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskSteamMultiTitleDistReceiptV1095&,
                           const TeskSteamMultiTitleDistReceiptV1095&) = default;
};
