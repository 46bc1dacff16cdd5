#pragma once

// A compact judge of the text in a rendered frame: every line the text recognizer finds
// becomes a box; the frame fails when two boxes overlap, a box reaches into the frame's outer
// edge band, or (when asked) a box shows developer jargon a consumer must not see.

#include "platform/json/JsonValue.h"
#include "platform/image/RGBA8Image.h"
#include "platform/vision/TextRecognition.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One recognised line: normalised to the picture, y the bottom edge measured from the bottom.
struct TeskVisionTextBoxV1075 {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    platform::json::Value toJSON() const;
    static TeskVisionTextBoxV1075 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskVisionTextBoxV1075&) const = default;
};

struct TeskVisionCriticReportV1075 {
    std::string imageName;
    std::int64_t recognizedTextCount = 0;
    // Unordered pairs whose intersection over union exceeds 0.02.
    std::int64_t overlapPairsDetected = 0;
    // Boxes reaching into the outer 0.2 % of the frame.
    std::int64_t edgeClippedBoxes = 0;
    // "TERM in 'text'" per box and matching term.
    std::vector<std::string> forbiddenJargonLeaks;
    bool passedCleanLayoutGate = false;
    std::vector<std::string> recognizedStrings;

    platform::json::Value toJSON() const;
    static TeskVisionCriticReportV1075 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskVisionCriticReportV1075&) const = default;
};

enum class ConsumerCopyCheck {
    off,
    enforced,
};

class TeskVisionLayoutOverlapCriticV1075 {
public:
    TeskVisionLayoutOverlapCriticV1075() = delete;

    // Matched against the upper-cased text, in this order.
    static constexpr std::array<std::string_view, 7> forbiddenConsumerTerms = {
        "TTFT", "TOK/S", "THERMALSTATE", "METAL 4", "SWIFTUI", "SENTINEL", "XCODE"};

    using TextRecognizer = std::function<std::vector<platform::vision::RecognizedText>(
        const platform::image::RGBA8Image&, platform::vision::RecognitionLevel)>;
    // The platform's recognizer at the given level.
    static TextRecognizer platformRecognizer();

    // Reads the text accurately, then fast only when the first reading found nothing, and
    // judges the boxes.
    static TeskVisionCriticReportV1075
    auditImage(const platform::image::RGBA8Image& image, const std::string& imageName,
               ConsumerCopyCheck consumerCopy,
               const TextRecognizer& recognizer = platformRecognizer());
    // None when the file is no readable PNG; the report is named after the file.
    static std::optional<TeskVisionCriticReportV1075> auditPNG(const std::filesystem::path& file,
                                                               ConsumerCopyCheck consumerCopy);
    // The verdict on boxes already recognised, in recognition order.
    static TeskVisionCriticReportV1075 judge(const std::vector<TeskVisionTextBoxV1075>& boxes,
                                             const std::string& imageName,
                                             ConsumerCopyCheck consumerCopy);

    // Draws a line of jargon on a dark 960 × 240 frame and audits it with enforcement on; the
    // flag is whether the frame failed with at least one leak.
    static std::pair<bool, TeskVisionCriticReportV1075> runSelfTestTrapCheck();
};
