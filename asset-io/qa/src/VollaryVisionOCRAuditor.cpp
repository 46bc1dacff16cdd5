/*
 * Runs text recognition on an image and checks the boxes it finds for heavy overlap, boxes
 * touching the image edge and forbidden terms. The audit passes only when at least three boxes are
 * found and none of these occurs. verifySyntheticTrapCaught draws a line of forbidden terms onto a
 * plain canvas and confirms that the audit flags it.
 */
#include "asset-io/qa/VollaryVisionOCRAuditor.h"

#include "RealismQAPixels.h"
#include "RealismQAText.h"

#include "platform/draw/Canvas.h"

#include <algorithm>

namespace VollaryVisionOCRAuditor {

// Matched as substrings against each upper-cased recognised text, so one text can match several
// terms; a text containing METAL 4 DEBUG also matches DEBUG.
const std::array<std::string_view, 10> forbiddenTerms{
    "TTFT", "TOK/S", "THERMALSTATE", "METAL 4 DEBUG", "DEBUG",
    "TODO", "FIXME", "FATALERROR",   "TWMS",          "MTLBUFFER",
};

namespace {

// Overlap is intersection over union above overlapLimit. Box coordinates and the edge margin are
// shares of the image, from 0 to 1.
constexpr double overlapLimit = 0.04;
constexpr double edgeMargin = 0.004;
constexpr std::int64_t fewestBoxes = 3;

bool overlapsMuch(const platform::vision::RecognizedText& a,
                  const platform::vision::RecognizedText& b)
{
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // The negated form also treats NaN extents as no overlap.
    if (!(width > 0 && height > 0)) {
        return false;
    }
    const double intersection = width * height;
    const double unionArea = a.width * a.height + b.width * b.height - intersection;
    return unionArea > 0 && intersection / unionArea > overlapLimit;
}

bool clipsEdge(const platform::vision::RecognizedText& box)
{
    return box.x < edgeMargin || box.x + box.width > 1 - edgeMargin || box.y < edgeMargin ||
           box.y + box.height > 1 - edgeMargin;
}

} // namespace

OCRAuditResult auditRecognizedText(const std::vector<platform::vision::RecognizedText>& recognized)
{
    OCRAuditResult result;
    result.recognized = static_cast<std::int64_t>(recognized.size());
    // Each unordered pair is tested once, so three boxes that all overlap each other count as 3
    // overlaps.
    for (std::size_t first = 0; first < recognized.size(); ++first) {
        for (std::size_t second = first + 1; second < recognized.size(); ++second) {
            if (overlapsMuch(recognized[first], recognized[second])) {
                ++result.overlaps;
            }
        }
        if (clipsEdge(recognized[first])) {
            ++result.clips;
        }
        const std::string upper = RealismQAText::upperCased(recognized[first].text);
        for (const std::string_view term : forbiddenTerms) {
            if (upper.find(term) != std::string::npos) {
                result.leaks.push_back(std::string(term) + " in '" + recognized[first].text + "'");
            }
        }
    }
    // An image with fewer than three recognised texts fails even when nothing else is wrong.
    result.passed = result.recognized >= fewestBoxes && result.overlaps == 0 && result.clips == 0 &&
                    result.leaks.empty();
    return result;
}

OCRAuditResult audit(const platform::image::RGBA8Image& cgImage)
{
    return auditRecognizedText(platform::vision::recognizeText(
        cgImage, {.level = platform::vision::RecognitionLevel::fast}));
}

bool verifySyntheticTrapCaught()
{
    constexpr std::uint32_t width = 960;
    constexpr std::uint32_t height = 240;
    platform::draw::Canvas canvas(width, height);
    if (!canvas.isValid()) {
        return false;
    }
    canvas.fill({0.05, 0.07, 0.12, 1});
    // The baseline 110 above the bottom edge.
    canvas.fillText("INTERNAL TTFT METAL 4 DEBUG", {"Sans", platform::draw::FontWeight::bold, 42},
                    {1, 1, 1, 1}, {60, height - 110.0});
    const OCRAuditResult result = audit(canvas.toRGBA8Image());
    return !result.leaks.empty() && !result.passed;
}

} // namespace VollaryVisionOCRAuditor
