#pragma once

// One locale's app-listing texts, as a game world lists them for the listing-media generator.

#include "platform/json/JsonValue.h"

#include <string>

struct VollaryLocalizedASCMetadata {
    std::string localeCode; // for example "en-US"
    std::string appName;
    std::string subtitle;
    std::string keywords; // comma-separated, one string
    std::string promotionalText;
    std::string description;

    // Exactly the six field names as keys, in declaration order.
    platform::json::Value toJSON() const;
    // All six keys are required as strings; other keys are ignored.
    static VollaryLocalizedASCMetadata fromJSON(const platform::json::Value& value);

    friend bool operator==(const VollaryLocalizedASCMetadata&,
                           const VollaryLocalizedASCMetadata&) = default;
};
