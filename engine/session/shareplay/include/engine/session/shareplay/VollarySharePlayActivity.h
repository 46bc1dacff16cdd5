#pragma once

// The activity a table offers for two-player play over the table link: the game's title and the
// seed and mode of the match both tables start.

#include "platform/json/Json.h"
#include "platform/session/GroupActivity.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VollarySharePlayActivity {
    static constexpr std::string_view activityIdentifier = "com.tallowick.vollary.tabletop";

    std::string gameTitle;
    std::uint64_t initialSeed = 0;
    // 0-3.
    std::int64_t modeIndex = 0;

    // Built on every read: the title with " · 2-Player SharePlay" after it, a fixed subtitle and
    // the play-together type.
    platform::session::GroupActivityMetadata metadata() const;

    // {"gameTitle":...,"initialSeed":...,"modeIndex":...} in this order; decoding requires all
    // three with these types and throws platform::json::DecodingError otherwise.
    platform::json::Value toJSON() const;
    static VollarySharePlayActivity fromJSON(const platform::json::Value& value);

    // What the table link carries of it.
    platform::session::GroupActivityDescriptor descriptor() const;

    friend bool operator==(const VollarySharePlayActivity&,
                           const VollarySharePlayActivity&) = default;
};
