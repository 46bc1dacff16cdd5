#pragma once

// One title's line of the four-title distribution receipt.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskSteamTitleDistEntryV1095 {
    std::string title;
    std::int64_t steamAppID = 0;
    double priceUSD = 0.0;
    std::string steamDeckProfilePath;
    std::string vdfScriptPath;
    std::int64_t spirvModuleBytes = 0; // size of the SPIR-V file as read back
    bool spirvMagicValid = false;

    platform::json::Value toJSON() const;
    static TeskSteamTitleDistEntryV1095 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskSteamTitleDistEntryV1095&,
                           const TeskSteamTitleDistEntryV1095&) = default;
};
