/*
 * Runs realism QA on frames captured from a live device and saves both the images and a JSON
 * report for each run. evaluateAndPersistLiveFrame writes one PNG, then combines OCR, photorealism
 * and anatomical audits with thermal and FPS gates into a scorecard whose JSON goes beside the
 * image. evaluateAndPersistMultiCheckpointSuite does the same for a list of named checkpoints,
 * giving each a numbered file name and adding a suite-wide verdict. Output goes to a caller-given
 * folder, which is created first, or else to qaDirectoryURL. The toJSON and ...FromJSON functions
 * use the same keys in both directions, so a saved report can be read back.
 */
#include "asset-io/qa/TeskLiveDeviceRealismQABridgeV1340.h"

#include "platform/json/Json.h"

#include "RealismQAFiles.h"
#include "RealismQAJSON.h"
#include "RealismQAText.h"

#include "platform/core/Folders.h"
#include "platform/core/ProcessInfo.h"
#include "platform/text/TextForms.h"

namespace TeskLiveDeviceRealismQABridgeV1340 {

namespace {

// Contrast and clutter limits handed to the OCR critic for every image audited here, single frame
// or checkpoint alike.
constexpr double minimumContrast = 2.6;
constexpr double maximumCentralClutter = 0.16;
// Checkpoint names are cut to this many bytes in file names, well inside a file name's 255.
constexpr std::size_t longestFileNamePart = 200;

// With no directory given, falls back to qaDirectoryURL, which prepares its own folder; a given
// directory is passed to createFolder before anything is written into it.
std::filesystem::path folderFor(const std::optional<std::filesystem::path>& outputDirectory)
{
    if (!outputDirectory) {
        return qaDirectoryURL();
    }
    RealismQAFiles::createFolder(*outputDirectory);
    return *outputDirectory;
}

// Compares exact, case-sensitive strings, so "serious", "critical", "unknown" or any other text
// read back from telemetry fails the gate.
bool thermalGate(const TeskLiveDeviceTelemetryV1340& telemetry)
{
    return telemetry.thermalState == "nominal" || telemetry.thermalState == "fair";
}

// Inclusive: 30.0 measured against a minFPS of 30.0 passes, while 29.9 fails. A NaN reading fails,
// because every comparison with NaN is false.
bool fpsGate(const TeskLiveDeviceTelemetryV1340& telemetry, double minFPS)
{
    return telemetry.measuredFPS >= minFPS;
}

// Every audit in this file uses enforced consumer copy cleanliness and allowed diegetic world edge
// signs. Only the image, its name and the drawn text layer vary between calls.
TeskDeepVisionOCRReportV1310 auditText(const platform::image::RGBA8Image& image,
                                       const std::string& imageName,
                                       const DrawnTextLayer* drawnText)
{
    return TeskDeepVisionOCRRealismCriticV1310::auditImage(
        image, imageName, ConsumerCopyCleanliness::enforced, minimumContrast, maximumCentralClutter,
        DiegeticWorldEdgeSigns::allowed, drawnText);
}

// Reads passedAllLiveDeviceGates, so it must run after the verdict is set. Blowout is multiplied
// by 100 first, so a fraction of 0.0234 becomes 2.34 before it is formatted to one decimal.
std::string summaryLineOf(const TeskLiveDeviceRealismScorecardV1340& card)
{
    using RealismQAText::fixed;
    return "[" + card.telemetry.gameTitle + "] " + card.telemetry.deviceModel + " | " +
           fixed(card.telemetry.measuredFPS, 1) + " FPS (" + card.telemetry.thermalState +
           ") | Blowout=" + fixed(card.photorealReport.blownOutWhiteFraction * 100, 1) +
           "% | Detail=" + fixed(card.photorealReport.microTextureGradientScore, 3) +
           " | OCR(overlaps=" + std::to_string(card.ocrReport.overlapPairs) +
           ",leaks=" + std::to_string(card.ocrReport.forbiddenJargonLeaks.size()) +
           ") | Anat=" + (card.anatomicalReport.passed ? "CLEAN" : "FAIL") + " -> " +
           (card.passedAllLiveDeviceGates ? "PASS" : "FAIL");
}

// Spaces become underscores; so do path separators and control characters, which would
// otherwise let a name leave the folder or make a file name no tool can show.
std::string sanitisedName(const std::string& name)
{
    std::string sanitised;
    for (const char character : name) {
        // The cast to unsigned char makes UTF-8 lead and continuation bytes (0x80 and above)
        // compare as large values. They therefore never fall under the control-character test, and
        // multi-byte characters pass through intact.
        const auto byte = static_cast<unsigned char>(character);
        sanitised += (byte == ' ' || byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7f)
                         ? '_'
                         : character;
    }
    // Each replacement swaps one byte for one byte, so truncating afterwards still measures true
    // length. The cut keeps only whole characters within 200 bytes, so a multi-byte character at
    // the limit is dropped rather than split. An empty name stays empty.
    sanitised.resize(platform::text::wholeCharactersWithin(sanitised, longestFileNamePart).size());
    return sanitised;
}

} // namespace

// When the documents folder is unavailable (an empty path), the temporary folder is used instead.
// The QA folder is passed to createFolder on every call, not only the first.
std::filesystem::path qaDirectoryURL()
{
    std::filesystem::path documents = platform::Folders::documents();
    if (documents.empty()) {
        documents = platform::Folders::temporary();
    }
    const std::filesystem::path folder = documents / "TallowickRealismQA";
    RealismQAFiles::createFolder(folder);
    return folder;
}

// Any value outside the four listed cases reaches the final return, and the resulting "unknown"
// then fails thermalGate.
std::string currentThermalStateString()
{
    switch (platform::ProcessInfo::shared().thermalState()) {
    case platform::ThermalState::nominal:
        return "nominal";
    case platform::ThermalState::fair:
        return "fair";
    case platform::ThermalState::serious:
        return "serious";
    case platform::ThermalState::critical:
        return "critical";
    }
    return "unknown";
}

// The position comes before the name, so two checkpoints whose names sanitise alike still get
// distinct files. For example, position 3 with "Boss Room/Intro" gives
// "tesk_live_ckpt_3_Boss_Room_Intro.png".
std::string checkpointFilename(std::int64_t position, const std::string& checkpointName)
{
    return "tesk_live_ckpt_" + std::to_string(position) + "_" + sanitisedName(checkpointName) +
           ".png";
}

// The image name passed to the auditors is frameFilename, the same name the PNG is saved under.
// The PNG is written before any audit runs.
TeskLiveDeviceRealismScorecardV1340
evaluateAndPersistLiveFrame(const platform::image::RGBA8Image& cgImage,
                            const TeskLiveDeviceTelemetryV1340& telemetry,
                            const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
                            const std::optional<std::filesystem::path>& outputDirectory,
                            double minFPS, const DrawnTextLayer* drawnText)
{
    const std::filesystem::path folder = folderFor(outputDirectory);
    RealismQAFiles::writePNG(folder / frameFilename, cgImage);

    TeskLiveDeviceRealismScorecardV1340 card;
    card.telemetry = telemetry;
    card.ocrReport = auditText(cgImage, frameFilename, drawnText);
    card.photorealReport = TeskVisualPhotorealismAuditorV1310::auditFrame(cgImage, frameFilename);
    card.anatomicalReport = TeskAnatomicalRealismAuditorV1310::audit(anatomicalEvents);
    card.thermalGatePassed = thermalGate(telemetry);
    card.fpsGatePassed = fpsGate(telemetry, minFPS);
    // All five checks must hold; a single failing gate, such as FPS, makes the whole scorecard
    // fail. The summary is built only after this, and the JSON is written last, so the saved
    // report holds the final verdict and summary.
    card.passedAllLiveDeviceGates = card.ocrReport.passed && card.photorealReport.passed &&
                                    card.anatomicalReport.passed && card.thermalGatePassed &&
                                    card.fpsGatePassed;
    card.summaryLine = summaryLineOf(card);
    RealismQAFiles::writeJSON(folder / reportFilename, toJSON(card));
    return card;
}

TeskMultiCheckpointRealismReportV1470 evaluateAndPersistMultiCheckpointSuite(
    const std::vector<NamedCheckpoint>& checkpoints, const TeskLiveDeviceTelemetryV1340& telemetry,
    const std::vector<TeskAnatomicalEventRecordV1310>& anatomicalEvents,
    const std::optional<std::filesystem::path>& outputDirectory, double minFPS)
{
    const std::filesystem::path folder = folderFor(outputDirectory);
    TeskMultiCheckpointRealismReportV1470 report;
    report.telemetry = telemetry;
    // Pre-incremented in the loop, so the first checkpoint is numbered 1, not 0.
    std::int64_t position = 0;
    for (const NamedCheckpoint& checkpoint : checkpoints) {
        const std::string filename = checkpointFilename(++position, checkpoint.name);
        RealismQAFiles::writePNG(folder / filename, checkpoint.cgImage);
        const TeskDeepVisionOCRReportV1310 text = auditText(
            checkpoint.cgImage, filename, checkpoint.drawnText ? &*checkpoint.drawnText : nullptr);
        const TeskPhotorealismFrameReportV1310 frame =
            TeskVisualPhotorealismAuditorV1310::auditFrame(checkpoint.cgImage, filename);
        // A checkpoint's own pass covers only OCR and photorealism. Anatomical, thermal and FPS
        // results apply to the whole suite and are stored once on the report.
        report.checkpoints.push_back({
            .checkpointName = checkpoint.name,
            .pngFilename = filename,
            .blowoutFraction = frame.blownOutWhiteFraction,
            .microDetail = frame.microTextureGradientScore,
            .ocrOverlaps = text.overlapPairs,
            .ocrLeaks = static_cast<std::int64_t>(text.forbiddenJargonLeaks.size()),
            .passed = text.passed && frame.passed,
        });
        if (report.checkpoints.back().passed) {
            ++report.passedCount;
        }
    }
    report.totalCount = static_cast<std::int64_t>(report.checkpoints.size());
    report.anatomicalPassed = TeskAnatomicalRealismAuditorV1310::audit(anatomicalEvents).passed;
    report.thermalGatePassed = thermalGate(telemetry);
    report.fpsGatePassed = fpsGate(telemetry, minFPS);
    // Requires more than four checkpoints, so four that all pass still fail the suite, and so does
    // an empty list. With seven checkpoints, passedCount must be exactly 7 and all three
    // suite-wide gates must hold.
    report.allCheckpointsPassed = report.fpsGatePassed && report.totalCount > 4 &&
                                  report.passedCount == report.totalCount &&
                                  report.anatomicalPassed && report.thermalGatePassed;
    // Written after every checkpoint PNG, so the report's file names refer to images already
    // saved.
    RealismQAFiles::writeJSON(folder / checkpointReportFilename, toJSON(report));
    return report;
}

} // namespace TeskLiveDeviceRealismQABridgeV1340

// These key names must match the ones read by telemetryFromJSON; renaming one side alone breaks
// reading saved reports back.
platform::json::Value toJSON(const TeskLiveDeviceTelemetryV1340& telemetry)
{
    return {
        {"gameTitle", telemetry.gameTitle},
        {"bundleID", telemetry.bundleID},
        {"deviceModel", telemetry.deviceModel},
        {"osVersion", telemetry.osVersion},
        {"measuredFPS", telemetry.measuredFPS},
        {"thermalState", telemetry.thermalState},
        {"physicalFootprintMB", telemetry.physicalFootprintMB},
        {"capturedAtISO", telemetry.capturedAtISO},
    };
}

platform::json::Value toJSON(const TeskLiveDeviceRealismScorecardV1340& scorecard)
{
    return {
        {"telemetry", toJSON(scorecard.telemetry)},
        {"ocrReport", toJSON(scorecard.ocrReport)},
        {"photorealReport", toJSON(scorecard.photorealReport)},
        {"anatomicalReport", toJSON(scorecard.anatomicalReport)},
        {"fpsGatePassed", scorecard.fpsGatePassed},
        {"thermalGatePassed", scorecard.thermalGatePassed},
        {"passedAllLiveDeviceGates", scorecard.passedAllLiveDeviceGates},
        {"summaryLine", scorecard.summaryLine},
    };
}

platform::json::Value toJSON(const TeskCheckpointAuditV1470& checkpoint)
{
    return {
        {"checkpointName", checkpoint.checkpointName},
        {"pngFilename", checkpoint.pngFilename},
        {"blowoutFraction", checkpoint.blowoutFraction},
        {"microDetail", checkpoint.microDetail},
        {"ocrOverlaps", checkpoint.ocrOverlaps},
        {"ocrLeaks", checkpoint.ocrLeaks},
        {"passed", checkpoint.passed},
    };
}

platform::json::Value toJSON(const TeskMultiCheckpointRealismReportV1470& report)
{
    // Keeps checkpoint order, so each array entry lines up with its numbered PNG.
    platform::json::Value checkpoints = platform::json::Value::array();
    for (const TeskCheckpointAuditV1470& checkpoint : report.checkpoints) {
        checkpoints.push_back(toJSON(checkpoint));
    }
    return {
        {"telemetry", toJSON(report.telemetry)},
        {"checkpoints", std::move(checkpoints)},
        {"passedCount", report.passedCount},
        {"totalCount", report.totalCount},
        {"anatomicalPassed", report.anatomicalPassed},
        {"fpsGatePassed", report.fpsGatePassed},
        {"thermalGatePassed", report.thermalGatePassed},
        {"allCheckpointsPassed", report.allCheckpointsPassed},
    };
}

// Each key that the telemetry toJSON writes is required here; none is optional or given a default.
TeskLiveDeviceTelemetryV1340 telemetryFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .gameTitle = json::require<std::string>(value, "gameTitle"),
        .bundleID = json::require<std::string>(value, "bundleID"),
        .deviceModel = json::require<std::string>(value, "deviceModel"),
        .osVersion = json::require<std::string>(value, "osVersion"),
        .measuredFPS = json::require<double>(value, "measuredFPS"),
        .thermalState = json::require<std::string>(value, "thermalState"),
        .physicalFootprintMB = json::require<double>(value, "physicalFootprintMB"),
        .capturedAtISO = json::require<std::string>(value, "capturedAtISO"),
    };
}

// Gate flags and summaryLine are taken as stored, not recomputed. A loaded scorecard therefore
// reflects the file, even if its reports would now give a different verdict.
TeskLiveDeviceRealismScorecardV1340 scorecardFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .telemetry = telemetryFromJSON(json::detail::requireMember(value, "telemetry")),
        .ocrReport = ocrReportFromJSON(json::detail::requireMember(value, "ocrReport")),
        .photorealReport =
            photorealReportFromJSON(json::detail::requireMember(value, "photorealReport")),
        .anatomicalReport =
            anatomicalReportFromJSON(json::detail::requireMember(value, "anatomicalReport")),
        .fpsGatePassed = json::require<bool>(value, "fpsGatePassed"),
        .thermalGatePassed = json::require<bool>(value, "thermalGatePassed"),
        .passedAllLiveDeviceGates = json::require<bool>(value, "passedAllLiveDeviceGates"),
        .summaryLine = json::require<std::string>(value, "summaryLine"),
    };
}

// Reads back exactly the seven keys that the checkpoint toJSON writes.
TeskCheckpointAuditV1470 checkpointAuditFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    return {
        .checkpointName = json::require<std::string>(value, "checkpointName"),
        .pngFilename = json::require<std::string>(value, "pngFilename"),
        .blowoutFraction = json::require<double>(value, "blowoutFraction"),
        .microDetail = json::require<double>(value, "microDetail"),
        .ocrOverlaps = json::require<std::int64_t>(value, "ocrOverlaps"),
        .ocrLeaks = json::require<std::int64_t>(value, "ocrLeaks"),
        .passed = json::require<bool>(value, "passed"),
    };
}

// passedCount and totalCount are read as stored, not recounted from the checkpoints array. A file
// whose counts disagree with its entries is returned as it is.
TeskMultiCheckpointRealismReportV1470
multiCheckpointReportFromJSON(const platform::json::Value& value)
{
    namespace json = platform::json;
    TeskMultiCheckpointRealismReportV1470 report;
    report.telemetry = telemetryFromJSON(json::detail::requireMember(value, "telemetry"));
    for (const json::Value& checkpoint : RealismQAJSON::requireArray(value, "checkpoints")) {
        report.checkpoints.push_back(checkpointAuditFromJSON(checkpoint));
    }
    report.passedCount = json::require<std::int64_t>(value, "passedCount");
    report.totalCount = json::require<std::int64_t>(value, "totalCount");
    report.anatomicalPassed = json::require<bool>(value, "anatomicalPassed");
    report.fpsGatePassed = json::require<bool>(value, "fpsGatePassed");
    report.thermalGatePassed = json::require<bool>(value, "thermalGatePassed");
    report.allCheckpointsPassed = json::require<bool>(value, "allCheckpointsPassed");
    return report;
}
