/*
 * Converts a map to and from a JSON object, nesting each prop through the prop's own toJSON and
 * fromJSON. All nine keys are required on the way back, so one bad prop fails the whole map.
 */
#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"
#include "platform/json/Json.h"

using platform::json::require;

platform::json::Value TeskUGCRaidMapRecordV1175::toJSON() const
{
    platform::json::Value encodedPlacements = platform::json::Value::array();
    for (const TeskUGCPropPlacementV1175& placement : placements) {
        encodedPlacements.push_back(placement.toJSON());
    }

    platform::json::Value value = platform::json::Value::object();
    value["id"] = id;
    value["title"] = title;
    value["authorCallsign"] = authorCallsign;
    value["district"] = district;
    value["summary"] = summary;
    value["placements"] = std::move(encodedPlacements);
    // The like count goes in as a 64-bit integer and is required back as one.
    value["likes"] = likes;
    value["syncedToCloudKit"] = syncedToCloudKit;
    value["createdISO"] = createdISO;
    return value;
}

TeskUGCRaidMapRecordV1175 TeskUGCRaidMapRecordV1175::fromJSON(const platform::json::Value& value)
{
    TeskUGCRaidMapRecordV1175 map;
    map.id = require<std::string>(value, "id");
    map.title = require<std::string>(value, "title");
    map.authorCallsign = require<std::string>(value, "authorCallsign");
    map.district = require<std::string>(value, "district");
    map.summary = require<std::string>(value, "summary");
    for (const platform::json::Value& placement :
         platform::json::requireArray(value, "placements")) {
        map.placements.push_back(TeskUGCPropPlacementV1175::fromJSON(placement));
    }
    map.likes = require<std::int64_t>(value, "likes");
    map.syncedToCloudKit = require<bool>(value, "syncedToCloudKit");
    map.createdISO = require<std::string>(value, "createdISO");
    return map;
}
