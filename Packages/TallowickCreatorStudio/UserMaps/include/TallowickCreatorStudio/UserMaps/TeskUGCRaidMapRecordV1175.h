#pragma once

// A user raid map: its card's metadata and the props it places. The id also names the map's
// file in the local vault.

#include "TallowickCreatorStudio/UserMaps/TeskUGCPropPlacementV1175.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <vector>

struct TeskUGCRaidMapRecordV1175 {
    std::string id;
    std::string title;
    std::string authorCallsign;
    // The part of the city the map is set in.
    std::string district;
    std::string summary;
    std::vector<TeskUGCPropPlacementV1175> placements;
    std::int64_t likes = 0;
    // True once the map has been saved to the public cloud database.
    bool syncedToCloudKit = false;
    // UTC, whole seconds: 2026-03-01T09:30:00Z. Maps sort newest first by this text.
    std::string createdISO;

    // The field names as keys, placements as an array of placement objects.
    platform::json::Value toJSON() const;
    // Every member is required with its type, also in each placement; no defaults.
    static TeskUGCRaidMapRecordV1175 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskUGCRaidMapRecordV1175&) const = default;
};
