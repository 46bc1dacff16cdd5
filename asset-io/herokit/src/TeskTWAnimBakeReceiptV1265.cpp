/*
 * Records the outcome of baking one animation clip to disk and converts it to and from a flat JSON
 * object with one key per field. fromJSON reads back every key that toJSON writes, so a receipt
 * round-trips unchanged.
 */
#include "asset-io/herokit/TeskTWAnimBakeReceiptV1265.h"
#include "platform/json/Json.h"

using platform::json::require;

platform::json::Value TeskTWAnimBakeReceiptV1265::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["clipName"] = clipName;
    value["boneCount"] = boneCount;
    value["frameCount"] = frameCount;
    // The float fps is wrapped with platform::json::number, like the other float fields in these
    // records.
    value["fps"] = platform::json::number(fps);
    value["fileBytes"] = fileBytes;
    value["magicValid"] = magicValid;
    value["outputPath"] = outputPath;
    return value;
}

TeskTWAnimBakeReceiptV1265 TeskTWAnimBakeReceiptV1265::fromJSON(const platform::json::Value& value)
{
    TeskTWAnimBakeReceiptV1265 receipt;
    receipt.clipName = require<std::string>(value, "clipName");
    receipt.boneCount = require<std::int64_t>(value, "boneCount");
    receipt.frameCount = require<std::int64_t>(value, "frameCount");
    receipt.fps = require<float>(value, "fps");
    receipt.fileBytes = require<std::int64_t>(value, "fileBytes");
    receipt.magicValid = require<bool>(value, "magicValid");
    receipt.outputPath = require<std::string>(value, "outputPath");
    return receipt;
}
