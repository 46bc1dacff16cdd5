#pragma once

// The on-screen text auditor: reads every piece of text a rendered frame shows and judges
// whether a consumer could be shown it. Text boxes must not overlap, must keep clear of the
// frame's edge, must stand out from what lies behind them, must not clutter the central play
// zone and must not leak developer jargon.

#include "platform/json/JsonValue.h"
#include "platform/image/RGBA8Image.h"
#include "platform/vision/TextRecognition.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One recognised piece of text; the box in normalised coordinates, y upwards from the bottom.
struct TeskDeepOCRBoxV1310 {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double estimatedContrastRatio = 1;
    bool overlapsCentralPlayZone = false;
};

struct TeskDeepVisionOCRReportV1310 {
    std::string imageName;
    std::int64_t recognizedCount = 0;
    std::int64_t overlapPairs = 0;
    std::int64_t safeAreaViolations = 0;
    std::int64_t lowContrastBoxes = 0;
    double minContrastRatio = 21;
    double centralViewportClutterFraction = 0;
    std::vector<std::string> forbiddenJargonLeaks;
    std::vector<std::string> recognizedStrings;
    bool passed = false;

    friend bool operator==(const TeskDeepVisionOCRReportV1310&,
                           const TeskDeepVisionOCRReportV1310&) = default;
};

struct TeskDeepVisionOCRSelfTestV1310 {
    bool caughtDefects = false;
    TeskDeepVisionOCRReportV1310 report;
};

enum class ConsumerCopyCleanliness { notEnforced, enforced };
enum class DiegeticWorldEdgeSigns { notAllowed, allowed };

namespace TeskDeepVisionOCRRealismCriticV1310 {

// In this order, which is the order of one box's leaks.
extern const std::array<std::string_view, 12> expandedForbiddenConsumerTerms;

// Recognition at the accurate level, then, only when that finds nothing, at the fast level
// with a minimum text height of 0.02; then auditRecognizedText.
TeskDeepVisionOCRReportV1310
auditImage(const platform::image::RGBA8Image& cgImage, const std::string& imageName,
           ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
           double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns);

// The rules applied to lines already recognised in `cgImage`, in their order.
TeskDeepVisionOCRReportV1310 auditRecognizedText(
    const platform::image::RGBA8Image& cgImage,
    const std::vector<platform::vision::RecognizedText>& recognized, const std::string& imageName,
    ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
    double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns);

// None when the file cannot be read as a PNG; otherwise auditImage under the file's name with
// a minimum contrast of 2.6 and a maximum central clutter of 0.16.
std::optional<TeskDeepVisionOCRReportV1310>
auditPNG(const std::filesystem::path& at, ConsumerCopyCleanliness enforceConsumerCopyCleanliness,
         DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns);

// Audits a drawn frame with a jargon line and a low-contrast line; a working auditor catches
// both.
TeskDeepVisionOCRSelfTestV1310 runSelfTestTrapCheck();

} // namespace TeskDeepVisionOCRRealismCriticV1310

// JSON with the field names as keys; the readers throw platform::json::DecodingError.
platform::json::Value toJSON(const TeskDeepVisionOCRReportV1310& report);
TeskDeepVisionOCRReportV1310 ocrReportFromJSON(const platform::json::Value& value);
