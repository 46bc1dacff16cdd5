#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"

#include "platform/json/Json.h"

#include "RealismQAJSON.h"
#include "RealismQAPixels.h"
#include "RealismQAText.h"

#include "platform/draw/Canvas.h"
#include "platform/image/PNGCodec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TeskDeepVisionOCRRealismCriticV1310 {

const std::array<std::string_view, 12> expandedForbiddenConsumerTerms{
    "TTFT",  "TOK/S", "THERMALSTATE", "METAL 4",   "SWIFTUI",     "SENTINEL",
    "XCODE", "TODO",  "FIXME",        "UNDEFINED", "PLACEHOLDER", "NAN",
};

namespace {

// The fallback reading's smallest line, as a share of the picture's height.
constexpr float fallbackMinimumTextHeight = 0.02F;

struct Zone {
    double left;
    double bottom;
    double right;
    double top;

    double area() const { return (right - left) * (top - bottom); }
};

constexpr Zone centralPlayZone{0.26, 0.28, 0.74, 0.72};
constexpr Zone safeArea{0.005, 0.005, 0.995, 0.995};
constexpr double overlapLimit = 0.02;
constexpr double emptyUnion = 0.000001;
constexpr double contrastWithoutBoxes = 21;
constexpr double contrastOfEmptyPicture = 1;
constexpr double contrastOfTinyBox = 4.5;
constexpr std::size_t fewestContrastSamples = 4;
// Contrast sampling reads about this many columns and rows of a box, whatever its size.
constexpr std::int64_t sampledColumns = 28;
constexpr std::int64_t sampledRows = 14;

constexpr double selfTestContrast = 2.6;
constexpr double selfTestClutter = 0.16;

struct Pixels {
    std::vector<std::uint8_t> bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Truncation toward zero, kept within a range whose conversion is defined.
std::int64_t truncated(double value)
{
    constexpr double farBeyondAnyPicture = 1e12;
    return static_cast<std::int64_t>(
        std::trunc(std::clamp(value, -farBeyondAnyPicture, farBeyondAnyPicture)));
}

// The bright-to-dark ratio of a box's 8th and 92nd luma percentiles, from a grid of samples.
double estimatedContrast(const Pixels& pixels, const platform::vision::RecognizedText& box)
{
    const std::int64_t width = pixels.width;
    const std::int64_t height = pixels.height;
    // A box without a finite position has no pixels to sample either.
    const bool finite = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
                        std::isfinite(box.height);
    if (width == 0 || height == 0 || !finite) {
        return contrastOfEmptyPicture;
    }
    const std::int64_t left = std::clamp<std::int64_t>(truncated(box.x * width), 0, width - 1);
    const std::int64_t right =
        std::max(std::min(width, truncated((box.x + box.width) * width)), left + 1);
    const std::int64_t top =
        std::clamp<std::int64_t>(truncated((1 - (box.y + box.height)) * height), 0, height - 1);
    const std::int64_t bottom =
        std::max(std::min(height, truncated((1 - box.y) * height)), top + 1);
    const std::int64_t columnStride =
        right - left < sampledColumns ? 1 : (right - left) / sampledColumns;
    const std::int64_t rowStride = bottom - top < sampledRows ? 1 : (bottom - top) / sampledRows;

    std::vector<double> samples;
    for (std::int64_t y = top; y < bottom; y += rowStride) {
        for (std::int64_t x = left; x < right; x += columnStride) {
            const std::uint8_t* rgba = &pixels.bytes[static_cast<std::size_t>((y * width + x) * 4)];
            samples.push_back(0.2126 * rgba[0] / 255 + 0.7152 * rgba[1] / 255 +
                              0.0722 * rgba[2] / 255);
        }
    }
    if (samples.size() < fewestContrastSamples) {
        return contrastOfTinyBox;
    }
    std::sort(samples.begin(), samples.end());
    const auto last = static_cast<double>(samples.size() - 1);
    const double dark = samples[static_cast<std::size_t>(std::max(0.0, std::trunc(last * 0.08)))];
    const double bright =
        samples[static_cast<std::size_t>(std::min(last, std::trunc(last * 0.92)))];
    return (bright + 0.05) / (dark + 0.05);
}

double overlapWidth(const TeskDeepOCRBoxV1310& box, double left, double right)
{
    return std::min(box.x + box.width, right) - std::max(box.x, left);
}

double overlapHeight(const TeskDeepOCRBoxV1310& box, double bottom, double top)
{
    return std::min(box.y + box.height, top) - std::max(box.y, bottom);
}

std::int64_t countOverlapPairs(const std::vector<TeskDeepOCRBoxV1310>& boxes)
{
    std::int64_t pairs = 0;
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        for (std::size_t second = first + 1; second < boxes.size(); ++second) {
            const TeskDeepOCRBoxV1310& a = boxes[first];
            const TeskDeepOCRBoxV1310& b = boxes[second];
            const double intersection = std::max(0.0, overlapWidth(a, b.x, b.x + b.width)) *
                                        std::max(0.0, overlapHeight(a, b.y, b.y + b.height));
            const double unionArea = a.width * a.height + b.width * b.height - intersection;
            if (intersection / std::max(unionArea, emptyUnion) > overlapLimit) {
                ++pairs;
            }
        }
    }
    return pairs;
}

std::vector<std::string> jargonLeaks(const std::vector<TeskDeepOCRBoxV1310>& boxes)
{
    std::vector<std::string> leaks;
    for (const TeskDeepOCRBoxV1310& box : boxes) {
        const std::string upper = RealismQAText::upperCased(box.text);
        for (const std::string_view term : expandedForbiddenConsumerTerms) {
            const bool matches = term == "NAN" ? RealismQAText::containsWord(upper, term)
                                               : upper.find(term) != std::string::npos;
            if (matches) {
                leaks.push_back(std::string(term) + " in '" + box.text + "'");
            }
        }
    }
    return leaks;
}

TeskDeepVisionOCRReportV1310 failedSelfTestReport()
{
    TeskDeepVisionOCRReportV1310 report;
    report.imageName = "trap";
    report.minContrastRatio = 1;
    return report;
}

} // namespace

TeskDeepVisionOCRReportV1310 auditRecognizedText(
    const platform::image::RGBA8Image& cgImage,
    const std::vector<platform::vision::RecognizedText>& recognized, const std::string& imageName,
    ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
    double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns)
{
    const Pixels pixels{RealismQAPixels::premultipliedRGBA(cgImage), cgImage.width, cgImage.height};
    std::vector<TeskDeepOCRBoxV1310> boxes;
    for (const platform::vision::RecognizedText& line : recognized) {
        TeskDeepOCRBoxV1310 box{line.text, line.x, line.y, line.width, line.height, 1, false};
        box.estimatedContrastRatio = estimatedContrast(pixels, line);
        box.overlapsCentralPlayZone = std::max(box.x, centralPlayZone.left) <
                                          std::min(box.x + box.width, centralPlayZone.right) &&
                                      std::max(box.y, centralPlayZone.bottom) <
                                          std::min(box.y + box.height, centralPlayZone.top);
        boxes.push_back(std::move(box));
    }

    TeskDeepVisionOCRReportV1310 report;
    report.imageName = imageName;
    report.recognizedCount = static_cast<std::int64_t>(boxes.size());
    report.overlapPairs = countOverlapPairs(boxes);
    double clutteredArea = 0;
    for (const TeskDeepOCRBoxV1310& box : boxes) {
        if (box.x < safeArea.left || box.x + box.width > safeArea.right ||
            box.y < safeArea.bottom || box.y + box.height > safeArea.top) {
            ++report.safeAreaViolations;
        }
        if (box.estimatedContrastRatio < minRequiredContrast) {
            ++report.lowContrastBoxes;
        }
        report.minContrastRatio = std::min(report.minContrastRatio, box.estimatedContrastRatio);
        if (box.overlapsCentralPlayZone) {
            clutteredArea +=
                std::max(0.0, overlapWidth(box, centralPlayZone.left, centralPlayZone.right)) *
                std::max(0.0, overlapHeight(box, centralPlayZone.bottom, centralPlayZone.top));
        }
        report.recognizedStrings.push_back(box.text);
    }
    if (boxes.empty()) {
        report.minContrastRatio = contrastWithoutBoxes;
    }
    report.centralViewportClutterFraction = std::min(clutteredArea / centralPlayZone.area(), 1.0);
    if (enforceConsumerCopyCleanliness == ConsumerCopyCleanliness::enforced) {
        report.forbiddenJargonLeaks = jargonLeaks(boxes);
    }
    const bool edgesAndContrastHold =
        allowDiegeticWorldEdgeSigns == DiegeticWorldEdgeSigns::allowed ||
        (report.safeAreaViolations == 0 && report.lowContrastBoxes == 0);
    report.passed = report.overlapPairs == 0 && edgesAndContrastHold &&
                    !(report.centralViewportClutterFraction > maxCentralClutterFraction) &&
                    report.forbiddenJargonLeaks.empty();
    return report;
}

TeskDeepVisionOCRReportV1310
auditImage(const platform::image::RGBA8Image& cgImage, const std::string& imageName,
           ConsumerCopyCleanliness enforceConsumerCopyCleanliness, double minRequiredContrast,
           double maxCentralClutterFraction, DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns)
{
    std::vector<platform::vision::RecognizedText> recognized = platform::vision::recognizeText(
        cgImage, {.level = platform::vision::RecognitionLevel::accurate});
    if (recognized.empty()) {
        recognized = platform::vision::recognizeText(
            cgImage, {.level = platform::vision::RecognitionLevel::fast,
                      .minimumTextHeight = fallbackMinimumTextHeight});
    }
    return auditRecognizedText(cgImage, recognized, imageName, enforceConsumerCopyCleanliness,
                               minRequiredContrast, maxCentralClutterFraction,
                               allowDiegeticWorldEdgeSigns);
}

std::optional<TeskDeepVisionOCRReportV1310>
auditPNG(const std::filesystem::path& at, ConsumerCopyCleanliness enforceConsumerCopyCleanliness,
         DiegeticWorldEdgeSigns allowDiegeticWorldEdgeSigns)
{
    const std::optional<platform::image::RGBA8Image> image = platform::image::readPNG(at);
    if (!image) {
        return std::nullopt;
    }
    return auditImage(*image, at.filename().string(), enforceConsumerCopyCleanliness,
                      selfTestContrast, selfTestClutter, allowDiegeticWorldEdgeSigns);
}

TeskDeepVisionOCRSelfTestV1310 runSelfTestTrapCheck()
{
    constexpr std::uint32_t width = 960;
    constexpr std::uint32_t height = 320;
    platform::draw::Canvas canvas(width, height);
    if (!canvas.isValid()) {
        return {false, failedSelfTestReport()};
    }
    canvas.fill({0.08, 0.09, 0.12, 1});
    const platform::draw::Font font{"Sans", platform::draw::FontWeight::bold, 40};
    // Baselines 200 and 80 above the bottom edge.
    canvas.fillText("INTERNAL METAL 4 DEBUG TODO", font, {1, 1, 1, 1}, {40, height - 200.0});
    canvas.fillText("LOW CONTRAST HUD", font, {0.18, 0.19, 0.22, 1}, {40, height - 80.0});
    TeskDeepVisionOCRSelfTestV1310 result;
    result.report = auditImage(RealismQAPixels::imageOf(canvas), "synthetic_v1310_ocr_trap",
                               ConsumerCopyCleanliness::enforced, selfTestContrast, selfTestClutter,
                               DiegeticWorldEdgeSigns::notAllowed);
    result.caughtDefects = !result.report.passed && !result.report.forbiddenJargonLeaks.empty();
    return result;
}

} // namespace TeskDeepVisionOCRRealismCriticV1310

platform::json::Value toJSON(const TeskDeepVisionOCRReportV1310& report)
{
    return {
        {"imageName", report.imageName},
        {"recognizedCount", report.recognizedCount},
        {"overlapPairs", report.overlapPairs},
        {"safeAreaViolations", report.safeAreaViolations},
        {"lowContrastBoxes", report.lowContrastBoxes},
        {"minContrastRatio", report.minContrastRatio},
        {"centralViewportClutterFraction", report.centralViewportClutterFraction},
        {"forbiddenJargonLeaks", RealismQAJSON::strings(report.forbiddenJargonLeaks)},
        {"recognizedStrings", RealismQAJSON::strings(report.recognizedStrings)},
        {"passed", report.passed},
    };
}

TeskDeepVisionOCRReportV1310 ocrReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .imageName = json::require<std::string>(value, "imageName"),
        .recognizedCount = json::require<std::int64_t>(value, "recognizedCount"),
        .overlapPairs = json::require<std::int64_t>(value, "overlapPairs"),
        .safeAreaViolations = json::require<std::int64_t>(value, "safeAreaViolations"),
        .lowContrastBoxes = json::require<std::int64_t>(value, "lowContrastBoxes"),
        .minContrastRatio = json::require<double>(value, "minContrastRatio"),
        .centralViewportClutterFraction =
            json::require<double>(value, "centralViewportClutterFraction"),
        .forbiddenJargonLeaks = RealismQAJSON::requireStrings(value, "forbiddenJargonLeaks"),
        .recognizedStrings = RealismQAJSON::requireStrings(value, "recognizedStrings"),
        .passed = json::require<bool>(value, "passed"),
    };
}
