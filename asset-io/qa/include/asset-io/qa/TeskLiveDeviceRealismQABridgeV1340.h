#pragma once

// The live-device realism scorecard: one rendered frame of the running game plus a record of
// device facts become a pass/fail verdict, a one-line summary and two files (the frame as a
// PNG, the verdict as JSON). It runs the text, photoreal and anatomical auditors and adds a
// frame-rate gate and a thermal gate. The checkpoint suite is its multi-frame variant.

#include "asset-io/qa/TeskAnatomicalRealismAuditorV1310.h"
#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "platform/json/JsonValue.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TeskLiveDeviceTelemetryV1340 {
    std::string gameTitle;
    std::string bundleID;
    std::string deviceModel;
    std::string osVersion;
    double measuredFPS = 0;
    std::string thermalState;
    double physicalFootprintMB = 0;
    std::string capturedAtISO;

    friend bool operator==(const TeskLiveDeviceTelemetryV1340&,
                           const TeskLiveDeviceTelemetryV1340&) = default;
};

struct TeskLiveDeviceRealismScorecardV1340 {
    TeskLiveDeviceTelemetryV1340 telemetry;
    TeskDeepVisionOCRReportV1310 ocrReport;
    TeskPhotorealismFrameReportV1310 photorealReport;
    TeskAnatomicalAuditReportV1310 anatomicalReport;
    bool fpsGatePassed = false;
    bool thermalGatePassed = false;
    bool passedAllLiveDeviceGates = false;
    std::string summaryLine;

    friend bool operator==(const TeskLiveDeviceRealismScorecardV1340&,
                           const TeskLiveDeviceRealismScorecardV1340&) = default;
};

struct TeskCheckpointAuditV1470 {
    std::string checkpointName;
    std::string pngFilename;
    double blowoutFraction = 0;
    double microDetail = 0;
    std::int64_t ocrOverlaps = 0;
    std::int64_t ocrLeaks = 0;
    bool passed = false;

    friend bool operator==(const TeskCheckpointAuditV1470&,
                           const TeskCheckpointAuditV1470&) = default;
};

struct TeskMultiCheckpointRealismReportV1470 {
    TeskLiveDeviceTelemetryV1340 telemetry;
    std::vector<TeskCheckpointAuditV1470> checkpoints;
    std::int64_t passedCount = 0;
    std::int64_t totalCount = 0;
    bool anatomicalPassed = false;
    bool fpsGatePassed = false;
    bool thermalGatePassed = false;
    bool allCheckpointsPassed = false;

    friend bool operator==(const TeskMultiCheckpointRealismReportV1470&,
                           const TeskMultiCheckpointRealismReportV1470&) = default;
};

struct NamedCheckpoint {
    std::string name;
    platform::image::RGBA8Image cgImage;
    // What the program drew over the frame, when the caller composited it: then the text
    // rules judge that text alone.
    std::optional<DrawnTextLayer> drawnText;
};

namespace TeskLiveDeviceRealismQABridgeV1340 {

inline constexpr const char* frameFilename = "tesk_live_device_realism_frame.png";
inline constexpr const char* reportFilename = "tesk_live_device_realism_report.json";
inline constexpr const char* checkpointReportFilename = "tesk_live_device_5checkpoint_report.json";

// "TallowickRealismQA" in the user's documents folder (the temporary folder when there is
// none), created when missing; the folder is returned whether or not that worked.
std::filesystem::path qaDirectoryURL();

// "nominal", "fair", "serious" or "critical"; a machine without thermal sensors is nominal.
std::string currentThermalStateString();

// Audits the frame in memory and writes it and the scorecard into the folder (the default one
// when none is given), each file replaced atomically; a failed write changes nothing in the
// result, and a scorecard holding a number without JSON text (NaN, infinity) is not written.
// With the layer the program drew over the frame (its HUD), the text rules judge that text
// and ask for every line it drew; without it, every text of the frame.
TeskLiveDeviceRealismScorecardV1340
evaluateAndPersistLiveFrame(const platform::image::RGBA8Image& cgImage,
                            const TeskLiveDeviceTelemetryV1340& telemetry,
                            const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
                            const std::optional<std::filesystem::path>& outputDirectory,
                            double minFPS, const DrawnTextLayer* drawnText = nullptr);

// Each checkpoint written as "tesk_live_ckpt_<n>_<name>.png" (n from 1; in the name spaces,
// path separators and control characters become "_", and a long name is cut) and audited;
// one anatomical audit and the gates for the whole run; the report written as JSON. The
// verdict needs more than four checkpoints, all passing.
TeskMultiCheckpointRealismReportV1470 evaluateAndPersistMultiCheckpointSuite(
    const std::vector<NamedCheckpoint>& checkpoints, const TeskLiveDeviceTelemetryV1340& telemetry,
    const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
    const std::optional<std::filesystem::path>& outputDirectory, double minFPS);

// The checkpoint file name of position n (from 1).
std::string checkpointFilename(std::int64_t position, const std::string& checkpointName);

} // namespace TeskLiveDeviceRealismQABridgeV1340

// JSON with the field names as keys; the readers throw platform::json::DecodingError.
platform::json::Value toJSON(const TeskLiveDeviceTelemetryV1340& telemetry);
platform::json::Value toJSON(const TeskLiveDeviceRealismScorecardV1340& scorecard);
platform::json::Value toJSON(const TeskCheckpointAuditV1470& checkpoint);
platform::json::Value toJSON(const TeskMultiCheckpointRealismReportV1470& report);
TeskLiveDeviceTelemetryV1340 telemetryFromJSON(const platform::json::Value& value);
TeskLiveDeviceRealismScorecardV1340 scorecardFromJSON(const platform::json::Value& value);
TeskCheckpointAuditV1470 checkpointAuditFromJSON(const platform::json::Value& value);
TeskMultiCheckpointRealismReportV1470
multiCheckpointReportFromJSON(const platform::json::Value& value);
