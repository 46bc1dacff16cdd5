/*
 * Judges a rendered layout image by its recognized text. A recognizer returns text lines with
 * boxes, auditImage turns them into boxes, and judge counts overlapping box pairs, boxes touching
 * the image border and, when enforced, listed terms found in the text. A layout passes only when
 * all three come out empty or zero. auditPNG reads a file first. runSelfTestTrapCheck draws one
 * text line on a blank canvas and reports whether the critic flagged a term in it. Reports and
 * boxes also convert to and from JSON.
 */
#include "asset-io/herokit/TeskVisionLayoutOverlapCriticV1075.h"
#include "platform/json/Json.h"

#include "platform/draw/Canvas.h"
#include "platform/image/PNGCodec.h"

#include "platform/text/TextForms.h"

#include <algorithm>

using platform::json::require;
using platform::vision::RecognitionLevel;

namespace {

// Two boxes count as overlapping once their intersection over union exceeds 2 percent.
constexpr double overlapThreshold = 0.02;
// Box coordinates are fractions of the image size. A margin of 0.002 is about 1.9 pixels on a
// 960-pixel-wide image.
constexpr double edgeBand = 0.002;
constexpr std::uint32_t trapWidth = 960;
constexpr std::uint32_t trapHeight = 240;

platform::json::Value stringsJSON(const std::vector<std::string>& strings)
{
    platform::json::Value value = platform::json::Value::array();
    for (const std::string& text : strings) {
        value.push_back(text);
    }
    return value;
}

std::vector<std::string> stringsFromJSON(const platform::json::Value& object, std::string_view key)
{
    std::vector<std::string> strings;
    for (const platform::json::Value& item : platform::json::requireArray(object, key)) {
        strings.push_back(platform::json::as<std::string>(item, key));
    }
    return strings;
}

double intersectionOverUnion(const TeskVisionTextBoxV1075& first,
                             const TeskVisionTextBoxV1075& second)
{
    const double width = std::max(0.0, std::min(first.x + first.width, second.x + second.width) -
                                           std::max(first.x, second.x));
    const double height = std::max(0.0, std::min(first.y + first.height, second.y + second.height) -
                                            std::max(first.y, second.y));
    const double intersection = width * height;
    const double united = first.width * first.height + second.width * second.height - intersection;
    return intersection / std::max(united, 0.000001);
}

bool isEdgeClipped(const TeskVisionTextBoxV1075& box)
{
    // A box starting exactly at 0, or reaching past 0.998 on either axis, counts as clipped.
    return box.x < edgeBand || box.x + box.width > 1.0 - edgeBand || box.y < edgeBand ||
           box.y + box.height > 1.0 - edgeBand;
}

} // namespace

platform::json::Value TeskVisionTextBoxV1075::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["text"] = text;
    value["x"] = x;
    value["y"] = y;
    value["width"] = width;
    value["height"] = height;
    return value;
}

TeskVisionTextBoxV1075 TeskVisionTextBoxV1075::fromJSON(const platform::json::Value& value)
{
    return {require<std::string>(value, "text"), require<double>(value, "x"),
            require<double>(value, "y"), require<double>(value, "width"),
            require<double>(value, "height")};
}

platform::json::Value TeskVisionCriticReportV1075::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["imageName"] = imageName;
    value["recognizedTextCount"] = recognizedTextCount;
    value["overlapPairsDetected"] = overlapPairsDetected;
    value["edgeClippedBoxes"] = edgeClippedBoxes;
    value["forbiddenJargonLeaks"] = stringsJSON(forbiddenJargonLeaks);
    value["passedCleanLayoutGate"] = passedCleanLayoutGate;
    value["recognizedStrings"] = stringsJSON(recognizedStrings);
    return value;
}

TeskVisionCriticReportV1075
TeskVisionCriticReportV1075::fromJSON(const platform::json::Value& value)
{
    TeskVisionCriticReportV1075 report;
    report.imageName = require<std::string>(value, "imageName");
    report.recognizedTextCount = require<std::int64_t>(value, "recognizedTextCount");
    report.overlapPairsDetected = require<std::int64_t>(value, "overlapPairsDetected");
    report.edgeClippedBoxes = require<std::int64_t>(value, "edgeClippedBoxes");
    report.forbiddenJargonLeaks = stringsFromJSON(value, "forbiddenJargonLeaks");
    report.passedCleanLayoutGate = require<bool>(value, "passedCleanLayoutGate");
    report.recognizedStrings = stringsFromJSON(value, "recognizedStrings");
    return report;
}

TeskVisionLayoutOverlapCriticV1075::TextRecognizer
TeskVisionLayoutOverlapCriticV1075::platformRecognizer()
{
    return [](const platform::image::RGBA8Image& image, RecognitionLevel level) {
        // A minimum text height of 0 asks the recognizer to keep text of any size.
        return platform::vision::recognizeText(image, {.level = level, .minimumTextHeight = 0});
    };
}

TeskVisionCriticReportV1075
TeskVisionLayoutOverlapCriticV1075::judge(const std::vector<TeskVisionTextBoxV1075>& boxes,
                                          const std::string& imageName,
                                          ConsumerCopyCheck consumerCopy)
{
    TeskVisionCriticReportV1075 report;
    report.imageName = imageName;
    report.recognizedTextCount = static_cast<std::int64_t>(boxes.size());
    // Each unordered pair is tested once, so three mutually overlapping boxes add 3 to the count.
    for (std::size_t first = 0; first < boxes.size(); ++first) {
        for (std::size_t second = first + 1; second < boxes.size(); ++second) {
            if (intersectionOverUnion(boxes[first], boxes[second]) > overlapThreshold) {
                ++report.overlapPairsDetected;
            }
        }
    }
    report.edgeClippedBoxes = std::count_if(boxes.begin(), boxes.end(), isEdgeClipped);
    for (const TeskVisionTextBoxV1075& box : boxes) {
        // Each term is searched in the uppercased text. One box can add several entries, one per
        // term it contains, but a term repeated within one box adds only one.
        if (consumerCopy == ConsumerCopyCheck::enforced) {
            const std::string upper = platform::text::uppercase(box.text);
            for (const std::string_view term : forbiddenConsumerTerms) {
                if (upper.find(term) != std::string::npos) {
                    report.forbiddenJargonLeaks.push_back(std::string(term) + " in '" + box.text +
                                                          "'");
                }
            }
        }
        // Every box's text is recorded whether or not terms are checked.
        report.recognizedStrings.push_back(box.text);
    }
    // The gate passes only when there are no overlapping pairs, no clipped boxes and no term
    // leaks.
    report.passedCleanLayoutGate = report.overlapPairsDetected == 0 &&
                                   report.edgeClippedBoxes == 0 &&
                                   report.forbiddenJargonLeaks.empty();
    return report;
}

TeskVisionCriticReportV1075 TeskVisionLayoutOverlapCriticV1075::auditImage(
    const platform::image::RGBA8Image& image, const std::string& imageName,
    ConsumerCopyCheck consumerCopy, const TextRecognizer& recognizer)
{
    std::vector<platform::vision::RecognizedText> lines =
        recognizer(image, RecognitionLevel::accurate);
    // The fast level is tried only when the accurate pass found no lines at all.
    if (lines.empty()) {
        lines = recognizer(image, RecognitionLevel::fast);
    }
    std::vector<TeskVisionTextBoxV1075> boxes;
    for (const platform::vision::RecognizedText& line : lines) {
        // Lines with empty text are dropped, so they affect neither the counts nor the gate.
        if (!line.text.empty()) {
            boxes.push_back({line.text, line.x, line.y, line.width, line.height});
        }
    }
    return judge(boxes, imageName, consumerCopy);
}

std::optional<TeskVisionCriticReportV1075>
TeskVisionLayoutOverlapCriticV1075::auditPNG(const std::filesystem::path& file,
                                             ConsumerCopyCheck consumerCopy)
{
    const std::optional<platform::image::RGBA8Image> image = platform::image::readPNG(file);
    if (!image) {
        return std::nullopt;
    }
    // Returns nullopt when the PNG cannot be read. The report is named by the file name alone,
    // without its directories.
    return auditImage(*image, file.filename().string(), consumerCopy);
}

std::pair<bool, TeskVisionCriticReportV1075>
TeskVisionLayoutOverlapCriticV1075::runSelfTestTrapCheck()
{
    platform::draw::Canvas canvas(trapWidth, trapHeight);
    // If the canvas cannot be made, the result is false with an otherwise empty report named
    // "trap".
    if (!canvas.isValid()) {
        TeskVisionCriticReportV1075 failed;
        failed.imageName = "trap";
        return {false, failed};
    }
    canvas.fill({0.05, 0.07, 0.12, 1.0});
    // A heavy sans stands in for the bold grotesque the frame was designed with; its baseline
    // lies 110 pixels above the bottom edge.
    canvas.fillText("INTERNAL TTFT METAL 4 DEBUG",
                    {.family = "Sans", .weight = platform::draw::FontWeight::bold, .size = 42},
                    {1.0, 1.0, 1.0, 1.0}, {60.0, static_cast<double>(trapHeight) - 110.0});

    TeskVisionCriticReportV1075 report =
        auditImage(canvas.toRGBA8Image(), "synthetic_jargon_trap", ConsumerCopyCheck::enforced);
    // Both conditions are required, so a failure caused only by overlaps or clipped edges does not
    // count as caught.
    const bool caught = !report.passedCleanLayoutGate && !report.forbiddenJargonLeaks.empty();
    return {caught, std::move(report)};
}
