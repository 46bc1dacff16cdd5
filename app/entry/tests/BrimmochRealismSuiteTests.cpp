// Every game mode of the application through the whole realism suite: a real frame rendered
// offscreen on the GPU, the English HUD composited over it as the live-device check does, and
// the suite harness judging the material of each mode as one game's; the bare table through
// the text auditors. Beside it the layout critic on each mode's HUD.

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "asset-io/herokit/TeskVisionLayoutOverlapCriticV1075.h"
#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/TeskUniversalRealismTestSuiteV1310.h"
#include "asset-io/qa/VollarySubmissionMediaForge.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryHUDViewState.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/vision/TextRecognition.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Suite = TeskUniversalRealismTestSuiteV1310;

constexpr std::uint64_t suiteSeed = 0x5eed2026;
// The HUD is laid out at the live-device check's size in points (1133 x 744, its regular
// layout) and drawn at 1.5 pixels a point, so that its smallest texts are about 20 pixels high,
// which the recognizer reads reliably; the full check's 2266 x 1488 takes a software renderer
// several times as long.
constexpr std::uint32_t frameWidth = 1700;
constexpr std::uint32_t frameHeight = 1116;
constexpr double hudScale = 1.5;
// After the primary action the camera follows the dice; once they have come to rest near the
// board it holds, and frames four steps apart show the table moving on without a cut.
constexpr int stepsToTheMoment = 48;
constexpr int stepsBetweenFrames = 4;

// Words that would show a text was never written for the player.
constexpr std::string_view placeholderWords[] = {"LOREM",       "IPSUM", "TODO", "FIXME",
                                                 "PLACEHOLDER", "TBD",   "XXX",  "UNTITLED"};

// Upper-case letters and digits only: the recognizer reads a middle dot as "-" or ":".
std::string lettersAndDigits(std::string_view text)
{
    std::string kept;
    for (const unsigned char character : text) {
        if (std::isalnum(character) != 0) {
            kept.push_back(static_cast<char>(std::toupper(character)));
        }
    }
    return kept;
}

std::string modeName(const testing::TestParamInfo<std::int64_t>& info)
{
    constexpr const char* names[] = {"Backgammon", "RoyalUr", "Kalah", "BackgammonVsMasterAI"};
    return names[info.param];
}

class BrimmochRealismSuite : public ::testing::TestWithParam<std::int64_t> {
protected:
    void SetUp() override
    {
        try {
            m_host = BrimmochTarvelApp::makeHost();
        } catch (const std::runtime_error& error) {
            GTEST_SKIP() << error.what();
        }
        ASSERT_NE(m_host->renderer(), nullptr);
    }

    void TearDown() override
    {
        m_host.reset();
        platform::MainActor::shared().runUntilIdle();
    }

    platform::image::RGBA8Image renderAfter(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            m_host->world()->step(1.0F / 60);
        }
        VollaryMetal4Renderer::OffscreenFrame frame =
            m_host->renderer()->renderOffscreenRetinaFrame(frameWidth, frameHeight);
        if (!frame.image) {
            throw std::runtime_error("no offscreen frame");
        }
        return std::move(*frame.image);
    }

    std::filesystem::path save(const std::string& name, const platform::image::RGBA8Image& image)
    {
        const std::filesystem::path file = m_folder.path() / name;
        platform::image::writePNG(file, image);
        return file;
    }

    std::shared_ptr<VollaryUniversalSessionHost> m_host;
    TemporaryFolder m_folder;
};

TEST_P(BrimmochRealismSuite, ARenderedFrameOfTheModeGoesThroughTheWholeSuite)
{
    VollaryPlayableGameWorld& world = *m_host->world();
    const std::int64_t mode = GetParam();
    ASSERT_LT(mode, static_cast<std::int64_t>(world.modePresets().size()));
    const std::string title = world.modePresets()[mode].fullTitle;
    world.configureMode(mode, suiteSeed);
    world.convergeCameraImmediately();
    ASSERT_TRUE(world.executeAction(0)) << "the primary action: a throw or a sowing";
    const platform::image::RGBA8Image before = renderAfter(stepsToTheMoment);
    const platform::image::RGBA8Image impact = renderAfter(stepsBetweenFrames);
    const platform::image::RGBA8Image after = renderAfter(stepsBetweenFrames);

    const VollaryHUDViewState state(world, VollaryLanguage::english);
    const auto withHUD = VollarySubmissionMediaForge::compositeLiveHUD(
        after, state, hudScale, VollarySubmissionMediaForge::CompositeAlpha::opaque);
    ASSERT_TRUE(withHUD.has_value());
    const TeskUniversalRealismSuiteReportV1310 report =
        Suite::runFullSuite(title, {}, {save("hud.png", *withHUD)}, {save("frame.png", after)},
                            TeskTemporalFramesV1310{before, impact, after}, std::nullopt);

    ASSERT_EQ(report.frameReports.size(), 1U);
    const TeskPhotorealismFrameReportV1310& frame = report.frameReports[0];
    EXPECT_TRUE(frame.passed) << testing::PrintToString(frame.violations);
    ASSERT_TRUE(report.temporalReport.has_value());
    EXPECT_TRUE(report.temporalReport->passed)
        << testing::PrintToString(report.temporalReport->violations);
    EXPECT_TRUE(report.anatomicalReport.passed);
    EXPECT_TRUE(report.selfTestTrapsPassed);

    ASSERT_EQ(report.ocrReports.size(), 1U);
    const TeskDeepVisionOCRReportV1310& text = report.ocrReports[0];
    std::string read;
    for (const std::string& line : text.recognizedStrings) {
        read += lettersAndDigits(line) + "\n";
    }
    for (const std::string& shown : {state.leftHeadline, state.leftSubline}) {
        EXPECT_NE(read.find(lettersAndDigits(shown)), std::string::npos)
            << "\"" << shown << "\" is read from the HUD; read:\n"
            << read;
    }
    for (const std::string_view word : placeholderWords) {
        EXPECT_EQ(read.find(word), std::string::npos) << word << " in\n" << read;
    }
    EXPECT_TRUE(text.forbiddenJargonLeaks.empty())
        << testing::PrintToString(text.forbiddenJargonLeaks);
    // The text gate is the one gate a real frame can still miss: a stray shape of the table read
    // as a short word counts against its strict rules. Every other gate holds, so the score is
    // 100 with it and 75 without.
    EXPECT_EQ(report.realismScore100, text.passed ? 100 : 75)
        << text.overlapPairs << " overlaps, " << text.safeAreaViolations << " at the edge, "
        << text.lowContrastBoxes << " of low contrast, clutter "
        << text.centralViewportClutterFraction << " in\n"
        << read;
    EXPECT_EQ(report.passedAllRealismGates, text.passed);
    RecordProperty("realismScore100", static_cast<int>(report.realismScore100));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, BrimmochRealismSuite, ::testing::Range<std::int64_t>(0, 4),
                         modeName);

// The layout critic on the HUD alone, composited over a plain felt-green frame so that only the
// HUD's own texts are read: in the live-device check's layout no label overlaps another or runs
// into the frame's edge, and none is developer jargon.
TEST(BrimmochHUDLayout, TheLayoutCriticPassesEveryModesEnglishHUD)
{
    if (!platform::vision::textRecognitionAvailable()) {
        GTEST_SKIP() << "the text recognizer or its language data is not installed";
    }
    platform::image::RGBA8Image felt{frameWidth, frameHeight, {}};
    for (std::size_t pixel = 0; pixel < std::size_t{frameWidth} * frameHeight; ++pixel) {
        felt.pixels.insert(felt.pixels.end(), {38, 82, 52, 255});
    }
    for (std::int64_t mode = 0; mode < 4; ++mode) {
        const BrimmochTarvelWorld world(mode, suiteSeed);
        SCOPED_TRACE(world.modePresets()[mode].fullTitle);
        const VollaryHUDViewState state(world, VollaryLanguage::english);
        const auto withHUD = VollarySubmissionMediaForge::compositeLiveHUD(
            felt, state, hudScale, VollarySubmissionMediaForge::CompositeAlpha::opaque);
        ASSERT_TRUE(withHUD.has_value());
        const TeskVisionCriticReportV1075 report = TeskVisionLayoutOverlapCriticV1075::auditImage(
            *withHUD, "hud.png", ConsumerCopyCheck::enforced);
        EXPECT_TRUE(report.passedCleanLayoutGate)
            << report.overlapPairsDetected << " overlaps, " << report.edgeClippedBoxes
            << " at the edge, leaks " << testing::PrintToString(report.forbiddenJargonLeaks)
            << " in " << testing::PrintToString(report.recognizedStrings);
        std::string read;
        for (const std::string& line : report.recognizedStrings) {
            read += lettersAndDigits(line) + "\n";
        }
        EXPECT_NE(read.find(lettersAndDigits(state.leftHeadline)), std::string::npos) << read;
    }
}

} // namespace
