/*
 * Runs the full realism suite on combinations of anatomical events, text images, frames and a
 * temporal triple of frames. It checks the 0–100 score, the rule that the first text file gets the
 * strict checks, and that the JSON file written out equals the returned report. Each test owns a
 * RealismScratchFolder, so the PNGs it writes and any default report folder stay under a temporary
 * home.
 */
#include "asset-io/qa/TeskUniversalRealismTestSuiteV1310.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include "RealismFixtures.h"
#include "RealismScratchFolder.h"
#include "RealismTextFrames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
namespace Suite = TeskUniversalRealismTestSuiteV1310;

// A 96 × 64 picture of stripes four columns wide. Each step of `offset` shifts the stripes by one
// column, so stripes(0), (1) and (2) form a moving sequence. Dark stripes vary from 60 to 62 by
// row, and light ones are 160.
platform::image::RGBA8Image stripes(std::uint8_t offset)
{
    return picture(96, 64, [offset](std::uint32_t column, std::uint32_t row) {
        const bool dark = (column + offset) % 4 < 2;
        return dark ? grey(static_cast<std::uint8_t>(60 + row % 3)) : grey(160);
    });
}

class RealismSuiteHarnessTest : public testing::Test {
protected:
    // Writes the image into this test's scratch folder and returns the full path for passing to
    // the suite.
    std::filesystem::path png(const std::string& name, const platform::image::RGBA8Image& image)
    {
        const std::filesystem::path file = m_scratch.path() / name;
        platform::image::writePNG(file, image);
        return file;
    }

    // Built fresh for each test; its environment overrides last only as long as the test.
    RealismScratchFolder m_scratch;
};

TEST_F(RealismSuiteHarnessTest, GatesAddUpToTheScore)
{
    const auto good = png("good.png", stripes(0));
    const auto bad = png("bad.png", flat(32, 32, black));
    const auto unreadable = m_scratch.path() / "not-a.png";
    // Readable bytes that are not a PNG, so the file exists but cannot be decoded.
    platform::writeFileAtomically(unreadable, std::string_view("not a png"));
    const std::vector<TeskAnatomicalEventRecordV1310> twoHeads{{1, "severedHead", 1, 5, 0.2F},
                                                               {1, "severedHead", 1, 5, 0.2F}};
    const TemporalFrames moving{stripes(0), stripes(1), stripes(2)};
    const TemporalFrames frozen{stripes(0), stripes(0), stripes(0)};

    struct Case {
        const char* name;
        std::vector<TeskAnatomicalEventRecordV1310> events;
        std::vector<std::filesystem::path> text;
        std::vector<std::filesystem::path> frames;
        std::optional<TemporalFrames> temporal;
        std::int64_t score;
    };
    const Case cases[] = {
        {"nothing given", {}, {}, {}, std::nullopt, 55},
        {"everything passes", {}, {good}, {good}, moving, 100},
        {"a failing anatomy", twoHeads, {good}, {good}, std::nullopt, 70},
        {"one failing frame among passing ones", {}, {good}, {good, bad, good}, std::nullopt, 80},
        {"a frozen triple", {}, {good}, {good}, frozen, 85},
        {"only unreadable files", {}, {unreadable}, {unreadable}, std::nullopt, 55},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TeskUniversalRealismSuiteReportV1310 report =
            Suite::runFullSuite("Game", testCase.events, testCase.text, testCase.frames,
                                testCase.temporal, std::nullopt);
        // The built-in self-test traps must pass in every case, independent of the inputs.
        EXPECT_TRUE(report.selfTestTrapsPassed);
        EXPECT_EQ(report.realismScore100, testCase.score);
        // The all-gates flag holds only at a full 100.
        EXPECT_EQ(report.passedAllRealismGates, testCase.score == 100);
        EXPECT_EQ(report.harnessVersion, "TallowickTesk-RealismHarness-v1310.0");
    }
}

TEST_F(RealismSuiteHarnessTest, TheFirstTextFileIsHeldToTheStrictRules)
{
    // An unreadable first file still takes position 0, so the readable one is lenient.
    const auto good = png("good.png", stripes(0));
    const auto unreadable = m_scratch.path() / "missing.png";
    const auto report =
        Suite::runFullSuite("Game", {}, {unreadable, good}, {}, std::nullopt, std::nullopt);
    // The missing file produces no report, yet the one report left is for the second file, which
    // was judged by the lenient rules.
    ASSERT_EQ(report.ocrReports.size(), 1U);
    EXPECT_EQ(report.ocrReports[0].imageName, "good.png");

    // A dim label fails the strict rules as the first file and passes the lenient ones later.
    const auto dim = png("dim.png", RealismTextFrames::dimLabelFrame());
    // The same dim frame given twice: both readings see a low-contrast box, and only position 0
    // turns that into a failure.
    const auto both = Suite::runFullSuite("Game", {}, {dim, dim}, {}, std::nullopt, std::nullopt);
    ASSERT_EQ(both.ocrReports.size(), 2U);
    for (const TeskDeepVisionOCRReportV1310& text : both.ocrReports) {
        EXPECT_GE(text.lowContrastBoxes, 1) << testing::PrintToString(text.recognizedStrings);
    }
    EXPECT_FALSE(both.ocrReports[0].passed);
    EXPECT_TRUE(both.ocrReports[1].passed);
}

TEST_F(RealismSuiteHarnessTest, WritesExactlyTheReturnedReport)
{
    const auto good = png("good.png", stripes(0));
    const auto withoutTriple = m_scratch.path() / "suite.json";
    const auto report =
        Suite::runFullSuite("Game", {}, {good}, {good}, std::nullopt, withoutTriple);
    const std::vector<std::uint8_t> bytes = platform::readFile(withoutTriple);
    const std::string text(bytes.begin(), bytes.end());
    // Without a temporal triple the key is absent from the file entirely, not written as null.
    EXPECT_EQ(text.find("temporalReport"), std::string::npos);
    // Decoding the written file must reproduce the returned report exactly, so file and return
    // value cannot drift apart.
    EXPECT_EQ(suiteReportFromJSON(platform::json::decode(text)), report);

    const auto withTriple = m_scratch.path() / "triple.json";
    const auto tripled = Suite::runFullSuite(
        "Game", {}, {}, {}, TemporalFrames{stripes(0), stripes(1), stripes(2)}, withTriple);
    const std::vector<std::uint8_t> tripleBytes = platform::readFile(withTriple);
    EXPECT_EQ(suiteReportFromJSON(
                  platform::json::decode(std::string(tripleBytes.begin(), tripleBytes.end()))),
              tripled);
    ASSERT_TRUE(tripled.temporalReport.has_value());
    // Frame reports inside the temporal report are named from the game name plus "_T0_pre", not
    // from a file.
    EXPECT_EQ(tripled.temporalReport->frameReports[0].imageName, "Game_T0_pre");
}

} // namespace
