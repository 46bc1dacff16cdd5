/*
 * Turns a finished clip's receipt into a JSON object and reads one back. toJSON and fromJSON use
 * the same eight keys, so a receipt written by one can be read by the other.
 */
#include "TallowickCreatorStudio/CreatorStudio/TeskViralClipReceiptV1030.h"
#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskViralClipReceiptV1030::toJSON() const
{
    json::Value value = json::Value::object();
    value["outputPath"] = outputPath;
    value["width"] = width;
    value["height"] = height;
    value["frameCount"] = frameCount;
    value["durationSeconds"] = durationSeconds;
    value["fileSizeBytes"] = fileSizeBytes;
    value["gameTitle"] = gameTitle;
    value["highlightHeadline"] = highlightHeadline;
    return value;
}

// Each field is read with json::require, by the key toJSON writes for it. Designated initializers
// must follow the struct's declaration order, so a field moved in the header has to move here too.
TeskViralClipReceiptV1030 TeskViralClipReceiptV1030::fromJSON(const json::Value& value)
{
    return TeskViralClipReceiptV1030{
        .outputPath = json::require<std::string>(value, "outputPath"),
        .width = json::require<std::int64_t>(value, "width"),
        .height = json::require<std::int64_t>(value, "height"),
        .frameCount = json::require<std::int64_t>(value, "frameCount"),
        .durationSeconds = json::require<double>(value, "durationSeconds"),
        .fileSizeBytes = json::require<std::int64_t>(value, "fileSizeBytes"),
        .gameTitle = json::require<std::string>(value, "gameTitle"),
        .highlightHeadline = json::require<std::string>(value, "highlightHeadline"),
    };
}
