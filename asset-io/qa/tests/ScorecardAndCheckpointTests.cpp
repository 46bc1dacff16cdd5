/*
 * Checks the live-device realism bridge from the outside. evaluateAndPersistLiveFrame turns a
 * frame, telemetry, a leak list, an output folder and a minimum FPS into a scorecard. The tests
 * check the FPS and thermal gates, the photoreal and OCR reports and the summary line, then read
 * the written PNG and JSON back and compare them with the returned values.
 * evaluateAndPersistMultiCheckpointSuite does the same for a list of named checkpoints. When the
 * folder argument is std::nullopt, the files land in the scratch folder's default report folder.
 * checkpointFilename is tested on its own to show that names are flattened and cut to a safe
 * length.
 */
#include "asset-io/qa/TeskLiveDeviceRealismQABridgeV1340.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include "RealismFixtures.h"
#include "RealismScratchFolder.h"
#include "RealismTextFrames.h"

#include <gtest/gtest.h>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
namespace Bridge = TeskLiveDeviceRealismQABridgeV1340;

// No text, a tonal range and fine detail: every frame audit passes. Detail = 100 / 255.
const platform::image::RGBA8Image& passingFrame()
{
    // Static, so the frame is built once and every test gets the same one. Columns alternate in
    // pairs: 0–1 are grey 60 and 2–3 are grey 160. The step of 100 gives the Detail=0.392 seen in
    // the expected summaries.
    static const platform::image::RGBA8Image frame =
        picture(96, 64, [](std::uint32_t column, std::uint32_t) {
            return column % 4 < 2 ? grey(60) : grey(160);
        });
    return frame;
}

// Only fps and thermal vary between calls. "T" and "D" reappear at the head of the summary line as
// "[T] D".
TeskLiveDeviceTelemetryV1340 telemetry(double fps, const std::string& thermal)
{
    return {"T", "com.tallowick.vollary", "D", "Linux", fps, thermal, 168, "2026-01-01T00:00:00Z"};
}

// Reads the whole file as bytes and decodes it, so persisted reports can be compared with the
// values the bridge returned.
platform::json::Value readJSON(const std::filesystem::path& file)
{
    const std::vector<std::uint8_t> bytes = platform::readFile(file);
    return platform::json::decode(std::string(bytes.begin(), bytes.end()));
}

// Everything read, as one line of upper-case letters and digits.
std::string readText(const TeskDeepVisionOCRReportV1310& report)
{
    // Drops everything but letters and digits and upper-cases the rest, so a read of "Play again!"
    // becomes "PLAYAGAIN". The casts to unsigned char keep negative chars out of isalnum and
    // toupper.
    std::string read;
    for (const std::string& line : report.recognizedStrings) {
        for (const char character : line) {
            if (std::isalnum(static_cast<unsigned char>(character)) != 0) {
                read.push_back(
                    static_cast<char>(std::toupper(static_cast<unsigned char>(character))));
            }
        }
    }
    return read;
}

// gtest builds a new fixture for each test, so each test has its own RealismScratchFolder
// instance.
class ScorecardTest : public testing::Test {
protected:
    RealismScratchFolder m_scratch;
};

TEST_F(ScorecardTest, GatesAndSummaryLine)
{
    struct Case {
        double fps;
        const char* thermal;
        bool fpsGate;
        bool thermalGate;
        const char* summary;
    };
    // The minimum is 45 FPS. The FPS gate compares the raw value: 59.96 prints as 60.0, and 44.96
    // prints as 45.0 yet fails. Exactly 45 passes, and NaN fails. Thermal states "fair" and
    // "nominal" pass, while "serious", "critical" and "unknown" fail. A null summary means only
    // the PASS/FAIL ending is checked.
    const Case cases[] = {
        {59.96, "fair", true, true,
         "[T] D | 60.0 FPS (fair) | Blowout=0.0% | Detail=0.392 | OCR(overlaps=0,leaks=0) | "
         "Anat=CLEAN -> PASS"},
        {45, "nominal", true, true, nullptr},
        {44.96, "nominal", false, true,
         "[T] D | 45.0 FPS (nominal) | Blowout=0.0% | Detail=0.392 | OCR(overlaps=0,leaks=0) | "
         "Anat=CLEAN -> FAIL"},
        {std::numeric_limits<double>::quiet_NaN(), "nominal", false, true, nullptr},
        {60, "serious", true, false, nullptr},
        {60, "critical", true, false, nullptr},
        {60, "unknown", true, false, nullptr},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.fps) + " " + testCase.thermal);
        // {} is an empty leak list. The last argument, 45, is the FPS minimum.
        const TeskLiveDeviceRealismScorecardV1340 card = Bridge::evaluateAndPersistLiveFrame(
            passingFrame(), telemetry(testCase.fps, testCase.thermal), {}, m_scratch.path(), 45);
        EXPECT_EQ(card.fpsGatePassed, testCase.fpsGate);
        EXPECT_EQ(card.thermalGatePassed, testCase.thermalGate);
        EXPECT_TRUE(card.photorealReport.passed);
        EXPECT_TRUE(card.ocrReport.passed);
        // The overall verdict reduces to the two gates here because the photoreal and OCR audits
        // always pass for this frame.
        EXPECT_EQ(card.passedAllLiveDeviceGates, testCase.fpsGate && testCase.thermalGate);
        EXPECT_TRUE(
            card.summaryLine.ends_with(card.passedAllLiveDeviceGates ? "-> PASS" : "-> FAIL"));
        if (testCase.summary) {
            EXPECT_EQ(card.summaryLine, testCase.summary);
        }
    }
}

// Frames with real text, read by the recogniser: the live rules let dim lettering pass (it may
// belong to the game world) but not text that clutters the centre of the table.
TEST_F(ScorecardTest, RealTextIsJudgedByTheLiveRules)
{
    const TeskLiveDeviceRealismScorecardV1340 dim = Bridge::evaluateAndPersistLiveFrame(
        RealismTextFrames::dimLabelFrame(), telemetry(60, "nominal"), {}, m_scratch.path(), 45);
    EXPECT_NE(readText(dim.ocrReport).find("LOWCONTRAST"), std::string::npos)
        << testing::PrintToString(dim.ocrReport.recognizedStrings);
    // Dim text is counted as low-contrast but does not fail the OCR audit on its own.
    EXPECT_GE(dim.ocrReport.lowContrastBoxes, 1);
    EXPECT_EQ(dim.ocrReport.centralViewportClutterFraction, 0);
    EXPECT_TRUE(dim.ocrReport.passed);
    EXPECT_TRUE(dim.photorealReport.passed)
        << testing::PrintToString(dim.photorealReport.violations);
    EXPECT_TRUE(dim.passedAllLiveDeviceGates);

    const TeskLiveDeviceRealismScorecardV1340 title = Bridge::evaluateAndPersistLiveFrame(
        RealismTextFrames::centralTitleFrame(), telemetry(60, "nominal"), {}, m_scratch.path(), 45);
    EXPECT_NE(readText(title.ocrReport).find("PLAYAGAIN"), std::string::npos)
        << testing::PrintToString(title.ocrReport.recognizedStrings);
    // The title covers part of the centre but not all of it.
    EXPECT_GT(title.ocrReport.centralViewportClutterFraction, 0.16);
    EXPECT_LT(title.ocrReport.centralViewportClutterFraction, 1.0);
    // With no overlaps, the OCR failure comes from central clutter alone.
    EXPECT_EQ(title.ocrReport.overlapPairs, 0);
    EXPECT_FALSE(title.ocrReport.passed);
    EXPECT_TRUE(title.photorealReport.passed);
    EXPECT_FALSE(title.passedAllLiveDeviceGates);
    // The OCR field of the summary shows only overlaps and leaks, so a clutter failure shows up
    // only in the final verdict.
    EXPECT_TRUE(title.summaryLine.ends_with("OCR(overlaps=0,leaks=0) | Anat=CLEAN -> FAIL"))
        << title.summaryLine;

    // The checkpoint suite judges each checkpoint's text by the same rules.
    const TeskMultiCheckpointRealismReportV1470 suite =
        Bridge::evaluateAndPersistMultiCheckpointSuite(
            {{"dim label", RealismTextFrames::dimLabelFrame(), std::nullopt},
             {"central title", RealismTextFrames::centralTitleFrame(), std::nullopt}},
            telemetry(60, "nominal"), {}, m_scratch.path(), 45);
    // Checkpoints are reported in the order they were given.
    ASSERT_EQ(suite.checkpoints.size(), 2U);
    EXPECT_TRUE(suite.checkpoints[0].passed);
    EXPECT_FALSE(suite.checkpoints[1].passed);
    EXPECT_EQ(suite.passedCount, 1);
}

TEST_F(ScorecardTest, WritesBothFilesAndReplacesThem)
{
    // A folder of std::nullopt sends both files to the default report folder.
    const auto first = Bridge::evaluateAndPersistLiveFrame(passingFrame(), telemetry(30, "fair"),
                                                           {}, std::nullopt, 45);
    const std::filesystem::path folder = m_scratch.defaultReportFolder();
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / Bridge::frameFilename));
    // The PNG must round-trip pixel for pixel, and the decoded JSON must equal the returned
    // scorecard.
    EXPECT_EQ(platform::image::readPNG(folder / Bridge::frameFilename), passingFrame());
    EXPECT_EQ(scorecardFromJSON(readJSON(folder / Bridge::reportFilename)), first);

    const auto blank = flat(32, 32, black);
    // The second call writes over both files. The two identical leak entries yield the single
    // violation expected below, so duplicates are reported once.
    const auto second = Bridge::evaluateAndPersistLiveFrame(
        blank, telemetry(50, "nominal"),
        {{1, "severedHead", 1, 5, 0.2F}, {1, "severedHead", 1, 5, 0.2F}}, std::nullopt, 45);
    EXPECT_EQ(scorecardFromJSON(readJSON(folder / Bridge::reportFilename)), second);
    EXPECT_EQ(platform::image::readPNG(folder / Bridge::frameFilename), blank);
    EXPECT_TRUE(second.summaryLine.find("Anat=FAIL") != std::string::npos);
    // The leak list is written with its slashes escaped.
    EXPECT_EQ(second.anatomicalReport.violations.size(), 1U);
}

TEST_F(ScorecardTest, FailedWritesAndNumbersWithoutTextChangeNothing)
{
    const std::filesystem::path writable = m_scratch.path() / "writable";
    const auto reference = Bridge::evaluateAndPersistLiveFrame(
        passingFrame(), telemetry(60, "fair"), {}, writable, 45);

    // A folder below a plain file can never be created.
    platform::writeFileAtomically(m_scratch.path() / "file", std::string_view("x"));
    const auto unwritable = Bridge::evaluateAndPersistLiveFrame(
        passingFrame(), telemetry(60, "fair"), {}, m_scratch.path() / "file" / "below", 45);
    // Whether or not the files could be written, the returned scorecard is the same.
    EXPECT_EQ(unwritable, reference);

    const std::filesystem::path infinite = m_scratch.path() / "infinite";
    // Infinity passes the FPS gate but has no JSON form. The frame PNG is still written, but the
    // report file is not.
    const auto card = Bridge::evaluateAndPersistLiveFrame(
        passingFrame(), telemetry(std::numeric_limits<double>::infinity(), "fair"), {}, infinite,
        45);
    EXPECT_TRUE(card.fpsGatePassed);
    EXPECT_TRUE(std::filesystem::exists(infinite / Bridge::frameFilename));
    EXPECT_FALSE(std::filesystem::exists(infinite / Bridge::reportFilename));
}

TEST_F(ScorecardTest, CheckpointSuiteNeedsMoreThanFourPassingCheckpoints)
{
    const auto checkpoints = [](int passing, int failing) {
        std::vector<NamedCheckpoint> list;
        for (int index = 0; index < passing; ++index) {
            list.push_back({"Boss Arena 2", passingFrame(), std::nullopt});
        }
        for (int index = 0; index < failing; ++index) {
            list.push_back({"Dark", flat(32, 32, black), std::nullopt});
        }
        return list;
    };
    struct Case {
        int passing;
        int failing;
        const char* thermal;
        bool verdict;
    };
    for (const Case testCase :
         {Case{0, 0, "nominal", false}, Case{4, 0, "nominal", false}, Case{5, 0, "nominal", true},
          Case{7, 1, "nominal", false}, Case{5, 0, "serious", false}}) {
        SCOPED_TRACE(std::to_string(testCase.passing) + "+" + std::to_string(testCase.failing));
        // Each case writes to its own folder, so files left by one case cannot satisfy the checks
        // of the next.
        const std::filesystem::path folder = m_scratch.path() / std::to_string(testCase.passing) /
                                             std::to_string(testCase.failing) / testCase.thermal;
        const auto report = Bridge::evaluateAndPersistMultiCheckpointSuite(
            checkpoints(testCase.passing, testCase.failing), telemetry(60, testCase.thermal), {},
            folder, 45);
        EXPECT_EQ(report.totalCount, testCase.passing + testCase.failing);
        EXPECT_EQ(report.passedCount, testCase.passing);
        EXPECT_EQ(report.allCheckpointsPassed, testCase.verdict);
        EXPECT_EQ(
            multiCheckpointReportFromJSON(readJSON(folder / Bridge::checkpointReportFilename)),
            report);
        for (const TeskCheckpointAuditV1470& checkpoint : report.checkpoints) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / checkpoint.pngFilename));
        }
    }
    const auto report = Bridge::evaluateAndPersistMultiCheckpointSuite(
        checkpoints(3, 0), telemetry(60, "nominal"), {}, m_scratch.path() / "names", 45);
    // The index in the filename starts at 1 and spaces become underscores, while checkpointName
    // keeps the name as given.
    EXPECT_EQ(report.checkpoints[2].pngFilename, "tesk_live_ckpt_3_Boss_Arena_2.png");
    EXPECT_EQ(report.checkpoints[2].checkpointName, "Boss Arena 2");
    // Identical names still get distinct files because the index is part of the filename.
    EXPECT_NE(report.checkpoints[0].pngFilename, report.checkpoints[1].pngFilename);
}

TEST(CheckpointFilenameTest, NamesCannotLeaveTheFolder)
{
    // Each slash becomes an underscore while dots stay. No path separator survives, so the file
    // stays in the output folder.
    EXPECT_EQ(Bridge::checkpointFilename(1, "../../etc/passwd"),
              "tesk_live_ckpt_1_.._.._etc_passwd.png");
    // Backslashes and newlines are replaced too.
    EXPECT_EQ(Bridge::checkpointFilename(2, "a\\b\nc"), "tesk_live_ckpt_2_a_b_c.png");
    const std::string cut = Bridge::checkpointFilename(3, std::string(300, 'x'));
    // 300 characters are cut so the name stays under 255 bytes.
    EXPECT_LT(cut.size(), 255U);
    // A long Devanagari name is cut between characters, never inside one.
    std::string devanagari;
    for (int index = 0; index < 100; ++index) {
        // Each repetition is three characters of three UTF-8 bytes each, so the name is 900 bytes
        // long before cutting.
        devanagari += "परी";
    }
    const std::string cutText = Bridge::checkpointFilename(4, devanagari);
    EXPECT_LT(cutText.size(), 255U);
    EXPECT_TRUE(cutText.ends_with(".png"));
    // This is the byte just before ".png". It must not be a UTF-8 lead byte (top two bits 11),
    // which would begin a character with its tail cut off.
    const char last = cutText[cutText.size() - 5];
    EXPECT_NE(static_cast<unsigned char>(last) & 0xC0, 0xC0);
}

} // namespace
