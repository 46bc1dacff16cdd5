/*
 * Runs every realism check on one game's inputs, folds the results into one suite report with a
 * weighted score out of 100, and converts that report to and from JSON. runFullSuite first audits
 * the anatomical events and runs the anatomical and text self-test traps. It then audits each
 * readable OCR PNG, each readable photoreal PNG and, if given, a temporal triple of frames, and
 * derives the gate flags and the score from those reports. When an output path is given, the
 * report is written through toJSON before it is returned. suiteReportFromJSON reads back the keys
 * toJSON writes, and temporalReport is the only optional one.
 */
#include "asset-io/qa/TeskUniversalRealismTestSuiteV1310.h"

#include "platform/json/Json.h"

#include "RealismQAFiles.h"
#include "RealismQAJSON.h"

#include "platform/image/PNGCodec.h"

#include <algorithm>

namespace TeskUniversalRealismTestSuiteV1310 {

namespace {

// Contrast floor and central-clutter ceiling handed to every OCR image audit run by this suite.
constexpr double suiteMinimumContrast = 2.6;
constexpr double suiteMaximumCentralClutter = 0.16;

// Weights of the five gates; they sum to 100, so the score is 100 only when every gate passes. For
// example, failing only the text gate gives 30 + 20 + 15 + 10 = 75.
constexpr std::int64_t anatomyWeight = 30;
constexpr std::int64_t textWeight = 25;
constexpr std::int64_t frameWeight = 20;
constexpr std::int64_t temporalWeight = 15;
constexpr std::int64_t selfTestWeight = 10;

template <class Report> bool allPassed(const std::vector<Report>& reports)
{
    // An empty list counts as failed, so a suite with no readable OCR or photoreal PNGs loses that
    // gate's whole weight; a single failing report also fails the gate.
    return !reports.empty() && std::all_of(reports.begin(), reports.end(),
                                           [](const Report& report) { return report.passed; });
}

} // namespace

TeskUniversalRealismSuiteReportV1310
runFullSuite(const std::string& gameTitle,
             const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
             const std::vector<std::filesystem::path>& ocrPNGURLs,
             const std::vector<std::filesystem::path>& photorealPNGURLs,
             const std::optional<TemporalFrames>& temporalFrames,
             const std::optional<std::filesystem::path>& outputJSONURL,
             const std::vector<std::optional<DrawnTextLayer>>& drawnTextOfOCRPNGs)
{
    TeskUniversalRealismSuiteReportV1310 report;
    report.gameTitle = gameTitle;
    report.harnessVersion = harnessVersion;
    report.anatomicalReport = TeskAnatomicalRealismAuditorV1310::audit(anatomicalEvents);
    const HeadDuplicationTrapResult anatomicalTraps =
        TeskAnatomicalRealismAuditorV1310::runHeadDuplicationTrapSelfTest();
    const bool textTrapCaught =
        TeskDeepVisionOCRRealismCriticV1310::runSelfTestTrapCheck().caughtDefects;

    // Loops by index because the position pairs each PNG with its optional drawn-text layer and
    // also picks the edge-sign rule.
    for (std::size_t position = 0; position < ocrPNGURLs.size(); ++position) {
        const std::optional<platform::image::RGBA8Image> image =
            platform::image::readPNG(ocrPNGURLs[position]);
        // An unreadable PNG is skipped without a report, so ocrReports can be shorter than
        // ocrPNGURLs and the text gate never sees it.
        if (!image) {
            continue;
        }
        // The drawn-text list may be shorter than the PNG list or hold empty entries; in either
        // case the audit receives nullptr for this image.
        const DrawnTextLayer* drawnText =
            position < drawnTextOfOCRPNGs.size() && drawnTextOfOCRPNGs[position]
                ? &*drawnTextOfOCRPNGs[position]
                : nullptr;
        // The first image is audited with diegetic world-edge signs notAllowed, and every later
        // image with allowed.
        report.ocrReports.push_back(TeskDeepVisionOCRRealismCriticV1310::auditImage(
            *image, ocrPNGURLs[position].filename().string(), ConsumerCopyCleanliness::enforced,
            suiteMinimumContrast, suiteMaximumCentralClutter,
            position > 0 ? DiegeticWorldEdgeSigns::allowed : DiegeticWorldEdgeSigns::notAllowed,
            drawnText));
    }
    for (const std::filesystem::path& file : photorealPNGURLs) {
        // A file that auditPNG cannot decode yields no report and is dropped.
        if (auto frame = TeskVisualPhotorealismAuditorV1310::auditPNG(file)) {
            report.frameReports.push_back(std::move(*frame));
        }
    }
    // Without temporal frames, temporalReport stays empty and the temporal gate below counts as
    // passed.
    if (temporalFrames) {
        report.temporalReport = TeskVisualPhotorealismAuditorV1310::auditTemporalSequence(
            temporalFrames->pre, temporalFrames->impact, temporalFrames->post, gameTitle);
    }

    // The text trap and both anatomical traps must all be caught for the self-test gate to pass.
    report.selfTestTrapsPassed = textTrapCaught && anatomicalTraps.caughtMultiHeadBug &&
                                 anatomicalTraps.caughtMutualExclusionBug;
    const bool anatomy = report.anatomicalReport.passed;
    const bool text = allPassed(report.ocrReports);
    const bool frames = allPassed(report.frameReports);
    const bool temporal = !report.temporalReport || report.temporalReport->passed;
    report.realismScore100 = (anatomy ? anatomyWeight : 0) + (text ? textWeight : 0) +
                             (frames ? frameWeight : 0) + (temporal ? temporalWeight : 0) +
                             (report.selfTestTrapsPassed ? selfTestWeight : 0);
    // Since every gate carries a positive weight, this flag is true exactly when realismScore100
    // is 100.
    report.passedAllRealismGates =
        anatomy && text && frames && temporal && report.selfTestTrapsPassed;

    if (outputJSONURL) {
        RealismQAFiles::writeJSON(*outputJSONURL, toJSON(report));
    }
    return report;
}

} // namespace TeskUniversalRealismTestSuiteV1310

// The temporalReport key is written only when that report exists, which matches the optional read
// in suiteReportFromJSON.
platform::json::Value toJSON(const TeskUniversalRealismSuiteReportV1310& report)
{
    platform::json::Value ocrReports = platform::json::Value::array();
    for (const TeskDeepVisionOCRReportV1310& ocr : report.ocrReports) {
        ocrReports.push_back(toJSON(ocr));
    }
    platform::json::Value frameReports = platform::json::Value::array();
    for (const TeskPhotorealismFrameReportV1310& frame : report.frameReports) {
        frameReports.push_back(toJSON(frame));
    }
    platform::json::Value value{
        {"gameTitle", report.gameTitle},
        {"harnessVersion", report.harnessVersion},
        {"anatomicalReport", toJSON(report.anatomicalReport)},
        {"ocrReports", std::move(ocrReports)},
        {"frameReports", std::move(frameReports)},
    };
    if (report.temporalReport) {
        value["temporalReport"] = toJSON(*report.temporalReport);
    }
    value["selfTestTrapsPassed"] = report.selfTestTrapsPassed;
    value["realismScore100"] = report.realismScore100;
    value["passedAllRealismGates"] = report.passedAllRealismGates;
    return value;
}

// The score and gate flags are read as stored, not recomputed from the nested reports. Every key
// except temporalReport must be present.
TeskUniversalRealismSuiteReportV1310 suiteReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    TeskUniversalRealismSuiteReportV1310 report;
    report.gameTitle = json::require<std::string>(value, "gameTitle");
    report.harnessVersion = json::require<std::string>(value, "harnessVersion");
    report.anatomicalReport =
        anatomicalReportFromJSON(json::detail::requireMember(value, "anatomicalReport"));
    for (const json::Value& ocr : RealismQAJSON::requireArray(value, "ocrReports")) {
        report.ocrReports.push_back(ocrReportFromJSON(ocr));
    }
    for (const json::Value& frame : RealismQAJSON::requireArray(value, "frameReports")) {
        report.frameReports.push_back(photorealReportFromJSON(frame));
    }
    if (const json::Value* temporal = json::detail::optionalMember(value, "temporalReport")) {
        report.temporalReport = temporalReportFromJSON(*temporal);
    }
    report.selfTestTrapsPassed = json::require<bool>(value, "selfTestTrapsPassed");
    report.realismScore100 = json::require<std::int64_t>(value, "realismScore100");
    report.passedAllRealismGates = json::require<bool>(value, "passedAllRealismGates");
    return report;
}
