/*
 * Converts one locale's set of six text fields to and from a JSON object. toJSON writes the keys
 * in a fixed order. fromJSON requires every key, so a missing or non-string field throws a
 * decoding error rather than giving an empty string.
 */
#include "engine/world/VollaryLocalizedASCMetadata.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value VollaryLocalizedASCMetadata::toJSON() const
{
    json::Value object = json::Value::object();
    object["localeCode"] = localeCode;
    object["appName"] = appName;
    object["subtitle"] = subtitle;
    object["keywords"] = keywords;
    object["promotionalText"] = promotionalText;
    object["description"] = description;
    return object;
}

VollaryLocalizedASCMetadata VollaryLocalizedASCMetadata::fromJSON(const json::Value& value)
{
    // Braced initializers are evaluated in order, so when several fields are bad, the first one in
    // this list is the one reported.
    return VollaryLocalizedASCMetadata{
        .localeCode = json::require<std::string>(value, "localeCode"),
        .appName = json::require<std::string>(value, "appName"),
        .subtitle = json::require<std::string>(value, "subtitle"),
        .keywords = json::require<std::string>(value, "keywords"),
        .promotionalText = json::require<std::string>(value, "promotionalText"),
        .description = json::require<std::string>(value, "description"),
    };
}
