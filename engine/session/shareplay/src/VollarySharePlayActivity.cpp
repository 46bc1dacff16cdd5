/*
 * Describes the shared activity that a SharePlay session carries between tables. metadata supplies
 * the title line, subtitle and activity type. toJSON and fromJSON carry the game title, initial
 * seed and mode index in both directions. descriptor bundles the identifier, metadata and encoded
 * JSON that the coordinator hands to the link's activate call.
 */
#include "engine/session/shareplay/VollarySharePlayActivity.h"

namespace json = platform::json;

platform::session::GroupActivityMetadata VollarySharePlayActivity::metadata() const
{
    return {.title = gameTitle + " \u00B7 2-Player SharePlay",
            .subtitle = "Play turn-by-turn together in live 3D!",
            .type = platform::session::ActivityType::playTogether};
}

json::Value VollarySharePlayActivity::toJSON() const
{
    json::Value value = json::Value::object();
    value["gameTitle"] = gameTitle;
    value["initialSeed"] = initialSeed;
    value["modeIndex"] = modeIndex;
    return value;
}

// Each field is read with require; the coordinator treats a DecodingError from this call as a game
// it cannot read.
VollarySharePlayActivity VollarySharePlayActivity::fromJSON(const json::Value& value)
{
    VollarySharePlayActivity activity;
    activity.gameTitle = json::require<std::string>(value, "gameTitle");
    activity.initialSeed = json::require<std::uint64_t>(value, "initialSeed");
    activity.modeIndex = json::require<std::int64_t>(value, "modeIndex");
    return activity;
}

platform::session::GroupActivityDescriptor VollarySharePlayActivity::descriptor() const
{
    return {.activityIdentifier = std::string(activityIdentifier),
            .metadata = metadata(),
            .encodedActivity = toJSON()};
}
