/*
 * Judges a submission pack's measured figures against fixed store limits, and carries the figures
 * to and from JSON under their field names. A receipt passes only if all of these hold together:
 * exact screenshot count and trailer dimensions, lower bounds on duration and frame rate, a
 * trailer size above a threshold, and every boolean check.
 */
#include "asset-io/listing/VollarySubmissionPackReceipt.h"

#include "platform/json/Json.h"

namespace json = platform::json;

namespace {

constexpr std::int64_t requiredScreenshots = 8;
constexpr std::int64_t requiredWidth = 1920;
constexpr std::int64_t requiredHeight = 1080;
constexpr double shortestDurationSec = 14.5;
constexpr double lowestFPS = 58;
// A trailer of exactly this size fails; only larger ones pass.
constexpr std::int64_t largestRefusedSizeBytes = 1'200'000;

} // namespace

bool VollarySubmissionPackReceipt::meetsListingLimits() const
{
    // The passed field is not consulted here; the verdict comes only from the measured fields.
    return screenshotsCount == requiredScreenshots && allPhotorealPassed && allOpaqueZeroAlpha &&
           trailerWidth == requiredWidth && trailerHeight == requiredHeight &&
           trailerDurationSec >= shortestDurationSec && trailerFPS >= lowestFPS &&
           trailerSizeBytes > largestRefusedSizeBytes && trailerHasAudio &&
           trailerActsShowTheirGames;
}

json::Value VollarySubmissionPackReceipt::toJSON() const
{
    json::Value object = json::Value::object();
    object["screenshotsCount"] = screenshotsCount;
    object["allOpaqueZeroAlpha"] = allOpaqueZeroAlpha;
    object["allPhotorealPassed"] = allPhotorealPassed;
    object["trailerWidth"] = trailerWidth;
    object["trailerHeight"] = trailerHeight;
    object["trailerDurationSec"] = trailerDurationSec;
    object["trailerFPS"] = trailerFPS;
    object["trailerHasAudio"] = trailerHasAudio;
    object["trailerSizeBytes"] = trailerSizeBytes;
    object["trailerActsShowTheirGames"] = trailerActsShowTheirGames;
    // The stored verdict is written alongside the figures, so a reader gets it without recomputing
    // it.
    object["passed"] = passed;
    return object;
}

VollarySubmissionPackReceipt VollarySubmissionPackReceipt::fromJSON(const json::Value& value)
{
    // Designated initialisers must follow the order in which the fields are declared. Every key
    // goes through require, and the round-trip test expects a missing key to throw DecodingError.
    return VollarySubmissionPackReceipt{
        .screenshotsCount = json::require<std::int64_t>(value, "screenshotsCount"),
        .allOpaqueZeroAlpha = json::require<bool>(value, "allOpaqueZeroAlpha"),
        .allPhotorealPassed = json::require<bool>(value, "allPhotorealPassed"),
        .trailerWidth = json::require<std::int64_t>(value, "trailerWidth"),
        .trailerHeight = json::require<std::int64_t>(value, "trailerHeight"),
        .trailerDurationSec = json::require<double>(value, "trailerDurationSec"),
        .trailerFPS = json::require<double>(value, "trailerFPS"),
        .trailerHasAudio = json::require<bool>(value, "trailerHasAudio"),
        .trailerSizeBytes = json::require<std::int64_t>(value, "trailerSizeBytes"),
        .trailerActsShowTheirGames = json::require<bool>(value, "trailerActsShowTheirGames"),
        .passed = json::require<bool>(value, "passed"),
    };
}
