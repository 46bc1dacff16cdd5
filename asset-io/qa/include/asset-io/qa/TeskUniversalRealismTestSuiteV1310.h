#pragma once

// The realism suite harness: runs every realism auditor over one game's material in a single
// call (the anatomical event audit, text audits of PNG files, photoreal audits of PNG files,
// an optional temporal audit of one frame triple and the auditors' self-tests) and condenses
// the results into a score from 0 to 100 and one verdict.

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

struct TeskUniversalRealismSuiteReportV1310 {
    std::string gameTitle;
    std::string harnessVersion;
    TeskAnatomicalAuditReportV1310 anatomicalReport;
    std::vector<TeskDeepVisionOCRReportV1310> ocrReports;
    std::vector<TeskPhotorealismFrameReportV1310> frameReports;
    std::optional<TeskTemporalRealismReportV1310> temporalReport;
    bool selfTestTrapsPassed = false;
    std::int64_t realismScore100 = 0;
    bool passedAllRealismGates = false;

    friend bool operator==(const TeskUniversalRealismSuiteReportV1310&,
                           const TeskUniversalRealismSuiteReportV1310&) = default;
};

struct TemporalFrames {
    platform::image::RGBA8Image pre;
    platform::image::RGBA8Image impact;
    platform::image::RGBA8Image post;
};

namespace TeskUniversalRealismTestSuiteV1310 {

inline constexpr const char* harnessVersion = "TallowickTesk-RealismHarness-v1310.0";

// Unreadable PNGs are skipped (positions still count: the first text file is held to the
// strict edge and contrast rules, every later one to the lenient ones). The report is written
// to outputJSONURL when given, replacing the file atomically; a failed write is ignored.
// `drawnTextOfOCRPNGs` gives, by position, the layer the program drew over a text PNG (its
// HUD), so that the text rules judge that text and ask for its lines; a position without one
// is judged whole.
TeskUniversalRealismSuiteReportV1310
runFullSuite(const std::string& gameTitle,
             const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
             const std::vector<std::filesystem::path>& ocrPNGURLs,
             const std::vector<std::filesystem::path>& photorealPNGURLs,
             const std::optional<TemporalFrames>& temporalFrames,
             const std::optional<std::filesystem::path>& outputJSONURL,
             const std::vector<std::optional<DrawnTextLayer>>& drawnTextOfOCRPNGs = {});

} // namespace TeskUniversalRealismTestSuiteV1310

// JSON with the field names as keys, without "temporalReport" when there is none; the reader
// throws platform::json::DecodingError.
platform::json::Value toJSON(const TeskUniversalRealismSuiteReportV1310& report);
TeskUniversalRealismSuiteReportV1310 suiteReportFromJSON(const platform::json::Value& value);
