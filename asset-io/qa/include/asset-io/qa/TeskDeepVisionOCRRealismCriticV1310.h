#pragma once

// The on-screen text auditor: reads every piece of text a rendered frame shows and judges
// whether a consumer could be shown it. Text boxes must not overlap, must keep clear of the
// frame's edge, must stand out from what lies behind them, must not clutter the central play
// zone and must not leak developer jargon. Given the layer of text the program drew over the
// frame, the box rules judge only the boxes that layer covers, and every line it drew must be
// read back whole; text elsewhere belongs to the game world and is only listed and checked
// for jargon.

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
    // The recognised texts outside the drawn layer: lettering of the game world (or shapes of
    // the table read as letters), which the box rules do not judge. Empty without a layer.
    std::vector<std::string> inWorldStrings;
    // The lines the program drew that were not read back as drawn: missing, cut off ("…") or
    // given less room than they need. Empty without a layer.
    std::vector<std::string> unreadDrawnLines;
    bool passed = false;

    friend bool operator==(const TeskDeepVisionOCRReportV1310&,
                           const TeskDeepVisionOCRReportV1310&) = default;
};

struct OCRSelfTestResult {
    bool caughtDefects = false;
    TeskDeepVisionOCRReportV1310 report;
};

// Whether the layout gave a text all the room it needs on one line.
enum class DrawnTextFit { whole, squeezed };

// One text the program drew, where its layout placed it: normalised like a recognised box,
// y upwards from the bottom of the frame.
struct DrawnTextLine {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    DrawnTextFit fit = DrawnTextFit::whole;

    friend bool operator==(const DrawnTextLine&, const DrawnTextLine&) = default;
};

// What the program drew over a frame (its HUD): how much of each pixel the layer covers (its
// alpha, and all of every text's frame), rows from the top, laid over the whole frame (the
// compositor makes it at the frame's size), and the texts its layout drew.
struct DrawnTextLayer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> coverage;
    std::vector<DrawnTextLine> lines;

    // Whether the coverage fills width × height exactly.
    bool isValid() const;
    // The mean coverage, 0 to 1, of a normalised box (y upwards); 0 outside the layer.
    double coverageOf(double x, double y, double width, double height) const;

    friend bool operator==(const DrawnTextLayer&, const DrawnTextLayer&) = default;
};

enum class ConsumerCopyCleanliness { notEnforced, enforced };
enum class DiegeticWorldEdgeSigns { notAllowed, allowed };

namespace TeskDeepVisionOCRRealismCriticV1310 {

// In this order, which is the order of one box's leaks.
extern const std::array<std::string_view, 12> expandedForbiddenConsumerTerms;

// A box belongs to the drawn layer when the layer covers at least this share of it.
inline constexpr double drawnLayerCoverage = 0.5;

// Recognition at the accurate level, then, only when that finds nothing, at the fast level
// with a minimum text height of 0.02; then auditRecognizedText. Without a layer every box is
// judged; with one only the boxes it covers, and its lines must be read: a line the frame's
// reading missed, laid out whole and drawn over by no other line, is read once more from the
// frame around it alone, enlarged, before it counts as unread.
TeskDeepVisionOCRReportV1310
auditImage(const platform::image::RGBA8Image& cgImage, const std::string& imageName,
           ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
           double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns,
           const DrawnTextLayer* drawnText = nullptr);

// The rules applied to lines already recognised in `cgImage`, in their order. With a layer a
// box is first cut back to the drawn lines whose text it holds, and of two judged boxes that
// mostly overlap and hold the same text (one line read twice) only one is judged.
TeskDeepVisionOCRReportV1310 auditRecognizedText(
    const platform::image::RGBA8Image& cgImage,
    const std::vector<platform::vision::RecognizedText>& recognized, const std::string& imageName,
    ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
    double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns,
    const DrawnTextLayer* drawnText = nullptr);

// The drawn lines not read back as drawn from the recognised boxes: a line is read when its
// letters and digits, upper-cased, with the recogniser's look-alikes (O and 0, S and 5, I, L
// and 1, ...) taken as one, appear in the boxes over it, in pieces or joined to other text,
// with at most one edit in two; and neither its layout nor a box reading it shows it cut
// ("…" or dots the line itself does not hold). Lines without a letter or digit (symbols,
// separators) are not asked for.
std::vector<std::string> unreadDrawnLines(const std::vector<DrawnTextLine>& lines,
                                          const std::vector<TeskDeepOCRBoxV1310>& boxes);

// None when the file cannot be read as a PNG; otherwise auditImage under the file's name with
// a minimum contrast of 2.6 and a maximum central clutter of 0.16.
std::optional<TeskDeepVisionOCRReportV1310>
auditPNG(const std::filesystem::path& at, ConsumerCopyCleanliness enforceConsumerCopyCleanliness,
         DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns);

// Audits a drawn frame with a jargon line and a low-contrast line; a working auditor catches
// both.
OCRSelfTestResult runSelfTestTrapCheck();

} // namespace TeskDeepVisionOCRRealismCriticV1310

// JSON with the field names as keys; the readers throw platform::json::DecodingError.
platform::json::Value toJSON(const TeskDeepVisionOCRReportV1310& report);
TeskDeepVisionOCRReportV1310 ocrReportFromJSON(const platform::json::Value& value);
