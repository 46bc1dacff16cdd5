// Every game mode of the application through the whole realism suite: a real frame rendered
// offscreen on the GPU, the English HUD composited over it as the live-device check does, and
// the suite harness judging the material of each mode as one game's, its text gate on the text
// the HUD drew. A HUD with a planted overlap and a cut-off label fails that gate. Beside it the
// layout critic on each mode's HUD, and the feature print on real frames of the three games.

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "asset-io/herokit/TeskVisionLayoutOverlapCriticV1075.h"
#include "asset-io/qa/TeskDeepVisionOCRRealismCriticV1310.h"
#include "asset-io/qa/TeskUniversalRealismTestSuiteV1310.h"
#include "asset-io/qa/VollarySubmissionMediaForge.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryHUDViewState.h"
#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/ui/VollaryHUDView.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/ui/View.h"
#include "platform/vision/FeaturePrint.h"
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

class RealismFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::vision::textRecognitionAvailable()) {
            GTEST_SKIP() << "the text recognizer or its language data is not installed";
        }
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

    platform::image::RGBA8Image renderAfter(int steps, std::uint32_t width = frameWidth,
                                            std::uint32_t height = frameHeight)
    {
        for (int step = 0; step < steps; ++step) {
            m_host->world()->step(1.0F / 60);
        }
        VollaryMetal4Renderer::OffscreenFrame frame =
            m_host->renderer()->renderOffscreenRetinaFrame(width, height);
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

    // The mode set up with its seed, the camera settled, the primary action taken and the
    // table rendered at the moment the dice have come to rest.
    std::string configureAtTheMoment(std::int64_t mode)
    {
        VollaryPlayableGameWorld& world = *m_host->world();
        if (mode >= static_cast<std::int64_t>(world.modePresets().size())) {
            throw std::runtime_error("no such mode");
        }
        world.configureMode(mode, suiteSeed);
        world.convergeCameraImmediately();
        if (!world.executeAction(0)) {
            throw std::runtime_error("the primary action (a throw or a sowing) was refused");
        }
        return world.modePresets()[mode].fullTitle;
    }

    std::shared_ptr<VollaryUniversalSessionHost> m_host;
    TemporaryFolder m_folder;
};

class RealismSuite : public RealismFrames, public ::testing::WithParamInterface<std::int64_t> {};

// The text gate's findings, for a failure message.
std::string findings(const TeskDeepVisionOCRReportV1310& text)
{
    return std::to_string(text.overlapPairs) + " overlaps, " +
           std::to_string(text.safeAreaViolations) + " at the edge, " +
           std::to_string(text.lowContrastBoxes) + " of low contrast (lowest " +
           std::to_string(text.minContrastRatio) + "), clutter " +
           std::to_string(text.centralViewportClutterFraction) + ", unread drawn lines " +
           testing::PrintToString(text.unreadDrawnLines) + ", leaks " +
           testing::PrintToString(text.forbiddenJargonLeaks) + "; read " +
           testing::PrintToString(text.recognizedStrings) + ", of them in the world " +
           testing::PrintToString(text.inWorldStrings);
}

TEST_P(RealismSuite, ARenderedFrameOfTheModeGoesThroughTheWholeSuite)
{
    const std::string title = configureAtTheMoment(GetParam());
    VollaryPlayableGameWorld& world = *m_host->world();
    const platform::image::RGBA8Image before = renderAfter(stepsToTheMoment);
    const platform::image::RGBA8Image impact = renderAfter(stepsBetweenFrames);
    const platform::image::RGBA8Image after = renderAfter(stepsBetweenFrames);

    const VollaryHUDViewState state(world, VollaryLanguage::english);
    const auto withHUD = VollarySubmissionMediaForge::compositeLiveHUDWithDrawnText(
        after, state, hudScale, VollarySubmissionMediaForge::CompositeAlpha::opaque);
    ASSERT_TRUE(withHUD.has_value());
    const TeskUniversalRealismSuiteReportV1310 report = Suite::runFullSuite(
        title, {}, {save("hud.png", withHUD->image)}, {save("frame.png", after)},
        TemporalFrames{before, impact, after}, std::nullopt, {withHUD->drawnText});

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
    // The HUD's layout gives every text the room it needs, and the clean HUD passes the text
    // gate under the strict rules of a first file: every drawn line read back, no overlap, no
    // dim label. With every other gate passing, the suite scores the mode 100.
    for (const DrawnTextLine& line : withHUD->drawnText.lines) {
        EXPECT_EQ(line.fit, DrawnTextFit::whole) << line.text;
    }
    EXPECT_TRUE(text.passed) << findings(text);
    EXPECT_EQ(report.realismScore100, 100) << findings(text);
    EXPECT_TRUE(report.passedAllRealismGates) << findings(text);
    RecordProperty("textGate", findings(text));
    RecordProperty("realismScore100", static_cast<int>(report.realismScore100));
}

// A label laid over another and a label given too little room, drawn into the HUD itself as a
// faulty layout would: the text gate fails, and says which lines it could not read as drawn.
TEST_F(RealismFrames, APlantedOverlapAndACutOffLabelFailTheTextGate)
{
    namespace ui = platform::ui;
    const std::string title = configureAtTheMoment(0);
    const platform::image::RGBA8Image table = renderAfter(stepsToTheMoment);
    const VollaryHUDViewState state(*m_host->world(), VollaryLanguage::english);
    const VollaryHUDView hud(state, VollaryHUDCallbacks{});

    const ui::Font font = ui::Font::system(22, ui::FontWeight::bold);
    const ui::Color ink{1, 1, 1, 1};
    const std::string first = "Double offered to you";
    const std::string second = "Take it or pass";
    const std::string cut = "Opponent doubles the stake to four";
    const ui::View overlapping = ui::depthStack({
        ui::text(first, font, ink).padding(ui::EdgeInsets{0, 0, 18, 70}),
        ui::text(second, font, ink).padding(ui::EdgeInsets{18, 70, 0, 0}),
    });
    const ui::View squeezed = ui::text(cut, font, ink, ui::TextFit::truncate).frame(150, 30);
    const ui::View planted = ui::depthStack(
        {hud.body(), ui::verticalStack(ui::HorizontalAlignment::center, 60,
                                       {ui::spacer(), overlapping, squeezed, ui::spacer()})});
    const auto composite = VollarySubmissionMediaForge::compositeOverlay(
        table, planted, hudScale, VollarySubmissionMediaForge::CompositeAlpha::opaque);
    ASSERT_TRUE(composite.has_value());

    const TeskUniversalRealismSuiteReportV1310 report = Suite::runFullSuite(
        title, {}, {save("planted.png", composite->image)}, {save("frame.png", table)},
        std::nullopt, std::nullopt, {composite->drawnText});
    ASSERT_EQ(report.ocrReports.size(), 1U);
    const TeskDeepVisionOCRReportV1310& text = report.ocrReports[0];
    EXPECT_FALSE(text.passed) << findings(text);
    const auto unread = [&](const std::string& line) {
        return std::find(text.unreadDrawnLines.begin(), text.unreadDrawnLines.end(), line) !=
               text.unreadDrawnLines.end();
    };
    EXPECT_TRUE(unread(cut)) << findings(text);
    // Overlapping lines are either both read, as an overlapping pair, or garbled.
    EXPECT_TRUE(text.overlapPairs > 0 || unread(first) || unread(second)) << findings(text);
    EXPECT_EQ(report.realismScore100, 75) << findings(text);
    EXPECT_FALSE(report.passedAllRealismGates);
}

// The feature print on real frames of the three games, small since the print reduces every
// frame to 64 x 36 cells: a cut from one game's table to another's lies beyond the temporal
// auditor's limit, while frames of one game a few steps apart, as the camera sways or a die
// flies, lie within it.
TEST_F(RealismFrames, TheFeaturePrintTellsTheGamesApartAndFollowsOneGame)
{
    constexpr float limit = 1.35F;
    constexpr std::uint32_t width = 480;
    constexpr std::uint32_t height = 270;
    struct GameFrames {
        const char* name;
        platform::vision::FeaturePrint resting;
        platform::vision::FeaturePrint swayed;
        platform::vision::FeaturePrint throwing;
        platform::vision::FeaturePrint flying;
    };
    std::vector<GameFrames> games;
    for (const auto& [mode, name] :
         {std::pair<std::int64_t, const char*>{0, "backgammon"}, {1, "Ur"}, {2, "Kalah"}}) {
        VollaryPlayableGameWorld& world = *m_host->world();
        world.configureMode(mode, suiteSeed);
        world.convergeCameraImmediately();
        GameFrames frames{name, {}, {}, {}, {}};
        frames.resting = platform::vision::makeFeaturePrint(renderAfter(0, width, height));
        frames.swayed = platform::vision::makeFeaturePrint(renderAfter(4, width, height));
        ASSERT_TRUE(world.executeAction(0)) << name;
        frames.throwing = platform::vision::makeFeaturePrint(renderAfter(8, width, height));
        frames.flying = platform::vision::makeFeaturePrint(renderAfter(4, width, height));
        games.push_back(std::move(frames));
    }
    const auto distance = [](const platform::vision::FeaturePrint& first,
                             const platform::vision::FeaturePrint& second) {
        return platform::vision::featurePrintDistance(first, second).value_or(-1);
    };
    enum class Expected { within, beyond };
    struct Pair {
        const char* name;
        const platform::vision::FeaturePrint& first;
        const platform::vision::FeaturePrint& second;
        Expected expected;
    };
    // Measured on a 2-core software renderer: sway 0.040, 0.124 and 0.012; a die in flight
    // 0.893, 1.016 and 0.029; the tables apart 1.884, 1.787 and 1.779.
    const Pair pairs[] = {
        {"backgammon, the camera swaying", games[0].resting, games[0].swayed, Expected::within},
        {"Ur, the camera swaying", games[1].resting, games[1].swayed, Expected::within},
        {"Kalah, the camera swaying", games[2].resting, games[2].swayed, Expected::within},
        {"backgammon, the dice in flight", games[0].throwing, games[0].flying, Expected::within},
        {"Ur, the dice in flight", games[1].throwing, games[1].flying, Expected::within},
        {"Kalah, a sowing", games[2].throwing, games[2].flying, Expected::within},
        {"backgammon and Ur", games[0].resting, games[1].resting, Expected::beyond},
        {"backgammon and Kalah", games[0].resting, games[2].resting, Expected::beyond},
        {"Ur and Kalah", games[1].resting, games[2].resting, Expected::beyond},
    };
    for (const Pair& pair : pairs) {
        const float apart = distance(pair.first, pair.second);
        RecordProperty(pair.name, std::to_string(apart));
        if (pair.expected == Expected::within) {
            EXPECT_GT(apart, 0.005F) << pair.name;
            EXPECT_LE(apart, limit) << pair.name;
        } else {
            EXPECT_GT(apart, limit) << pair.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, RealismSuite, ::testing::Range<std::int64_t>(0, 4), modeName);

// The layout critic on the HUD alone, composited over a plain felt-green frame so that only the
// HUD's own texts are read: in the live-device check's layout no label overlaps another or runs
// into the frame's edge, and none is developer jargon.
TEST(HUDLayout, TheLayoutCriticPassesEveryModesEnglishHUD)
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
