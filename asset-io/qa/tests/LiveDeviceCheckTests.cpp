/*
 * Exercises the live device check in three layers: its pure rules (frame rate from GPU times, the
 * command-line switch, the size setting and its environment fallback, the HUD scale, the operating
 * system name), then whole runs over a test world with a scripted renderer, and last one run on a
 * real session host. The scripted fixture's render closure counts frames in m_renders, so a test
 * can tell how many frames a run drew and that a second run drew none. Each run writes a report
 * and a PNG frame to the scratch folder's default report folder. Tests read both back and compare
 * them with the returned scorecard and with the summary line captured from stdout.
 */
#include "asset-io/qa/LiveDeviceCheck.h"
#include "platform/core/MainActor.h"

#include "engine/session/VollaryUniversalSessionHost.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include "RealismFixtures.h"
#include "RealismScratchFolder.h"
#include "ScopedEnvironment.h"
#include "SessionHostFixture.h"
#include "TestWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace RealismFixtures;
namespace Bridge = TeskLiveDeviceRealismQABridgeV1340;

// Reads the whole file as bytes and decodes them as JSON text, so a written report can be turned
// back into a scorecard and compared with the one the run returned.
platform::json::Value readJSON(const std::filesystem::path& file)
{
    const std::vector<std::uint8_t> bytes = platform::readFile(file);
    return platform::json::decode(std::string(bytes.begin(), bytes.end()));
}

TEST(LiveDeviceCheckRulesTest, FrameRateFromTheUpperMedian)
{
    struct Case {
        std::vector<double> positiveMs;
        double lastRenderFrameMs;
        double fps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases fit this rule. With positive GPU times, sort them and take the one at index n/2,
    // so {7, 4, 6, 5} becomes 4, 5, 6, 7 and gives 6 ms, 1000/6 FPS. With none, the last on-screen
    // frame time is used, so 12.5 ms gives 80. Any result above 240 (0.4, 0.5, 0.8, 2 or 1 ms)
    // comes back as 240, and so does a NaN frame time. The last case shows the GPU times win over
    // the on-screen time when both are given.
    const Case cases[] = {
        {{7, 4, 6, 5}, 0, 1000.0 / 6},
        {{0.4}, 0, 240},
        {{2, 2, 2}, 0, 240},
        {{0.5}, 0, 240},
        {{}, 0.8, 240},
        {{}, 12.5, 80},
        {{}, nan, 240},
        {{}, 1, 240},
        {{20}, 5, 50},
    };
    // The table has no labels, so the printed times and frame time name the failing case.
    for (const Case& testCase : cases) {
        EXPECT_DOUBLE_EQ(
            LiveDeviceCheck::liveCheckFps(testCase.positiveMs, testCase.lastRenderFrameMs),
            testCase.fps)
            << testing::PrintToString(testCase.positiveMs) << " " << testCase.lastRenderFrameMs;
    }
}

// Only the argument spelled exactly, as its own element, asks for the check; a value attached with
// = does not, and the program name alone does not.
TEST(LiveDeviceCheckRulesTest, OnlyTheExactArgumentAsksForTheCheck)
{
    EXPECT_TRUE(LiveDeviceCheck::isRequested({"app", "--live-device-qa"}));
    EXPECT_FALSE(LiveDeviceCheck::isRequested({"app", "--live-device-qa=1"}));
    EXPECT_FALSE(LiveDeviceCheck::isRequested({"app"}));
}

TEST(LiveDeviceCheckRulesTest, SizeSettingIsReadStrictly)
{
    using Size = LiveDeviceCheckSize;
    struct Case {
        const char* text;
        std::optional<Size> size;
    };
    // Accepted: two runs of decimal digits joined by a lower-case x, each from 1 to 4096, leading
    // zeros allowed. Refused: zero, a side over 4096, a missing side, an upper-case X, a third
    // part, surrounding spaces, signs, a fraction, a number too long for any integer, and the
    // empty string.
    const Case cases[] = {
        {"480x320", Size{480, 320}},
        {"1x4096", Size{1, 4096}},
        {"4096x4096", Size{4096, 4096}},
        {"0480x0320", Size{480, 320}},
        // One RGBA copy of 16384 × 16384 is a gibibyte, and the check holds several.
        {"4097x320", std::nullopt},
        {"16384x16384", std::nullopt},
        {"0x320", std::nullopt},
        {"480x", std::nullopt},
        {"x320", std::nullopt},
        {"480X320", std::nullopt},
        {"480x320x2", std::nullopt},
        {" 480x320", std::nullopt},
        {"480x320 ", std::nullopt},
        {"+480x320", std::nullopt},
        {"-480x320", std::nullopt},
        {"480.5x320", std::nullopt},
        {"99999999999999999999x320", std::nullopt},
        {"", std::nullopt},
    };
    // The quotes in the message make leading and trailing spaces visible in a failing case.
    for (const Case& testCase : cases) {
        EXPECT_EQ(Size::parse(testCase.text), testCase.size) << '"' << testCase.text << '"';
    }
}

TEST(LiveDeviceCheckRulesTest, SizeFromTheEnvironmentFallsBackAndSaysSo)
{
    const LiveDeviceCheckSize fallback;
    EXPECT_EQ(fallback, (LiveDeviceCheckSize{2266, 1488}));
    // The variable holds no value here; the fallback comes back without a word on stderr, because
    // only a bad value is reported.
    ScopedEnvironment variable(LiveDeviceCheckSize::environmentVariable, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LiveDeviceCheckSize::fromEnvironment(), fallback);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    variable.set("640x360");
    EXPECT_EQ(LiveDeviceCheckSize::fromEnvironment(), (LiveDeviceCheckSize{640, 360}));

    // An unreadable value also falls back, and says so in exactly one stderr line that starts with
    // the variable's name and names the fallback size.
    variable.set("640 by 360");
    testing::internal::CaptureStderr();
    EXPECT_EQ(LiveDeviceCheckSize::fromEnvironment(), fallback);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with("VOLLARY_LIVE_DEVICE_QA_SIZE ")) << said;
    EXPECT_NE(said.find("2266x1488"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// A frame smaller than the HUD's smallest area at scale 2 gets the HUD smaller, whole.
TEST(LiveDeviceCheckRulesTest, HUDScaleKeepsTheHUDsSmallestAreaInsideTheFrame)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        double scale;
    };
    // The expected scales stop at 2 on large frames and drop below it when a side is too small for
    // the HUD's smallest area at scale 2: 1280 × 800 gets 1280/960, and both 480 × 320 and 960 ×
    // 240 get 0.5. The two EXPECT_LE lines then check that the scaled area fits the frame in both
    // directions.
    for (const Case& testCase :
         {Case{2266, 1488, 2.0}, Case{1920, 960, 2.0}, Case{1280, 800, 1280.0 / 960},
          Case{480, 320, 0.5}, Case{960, 240, 0.5}}) {
        const double scale = LiveDeviceCheck::hudScaleFor(testCase.width, testCase.height);
        EXPECT_DOUBLE_EQ(scale, testCase.scale) << testCase.width << "x" << testCase.height;
        EXPECT_LE(LiveDeviceCheck::smallestHUDWidth * scale, testCase.width);
        EXPECT_LE(LiveDeviceCheck::smallestHUDHeight * scale, testCase.height);
    }
}

TEST(LiveDeviceCheckRulesTest, OperatingSystemFromOsRelease)
{
    // The PRETTY_NAME value without its quotes, then the kernel release after a space.
    EXPECT_EQ(LiveDeviceCheck::operatingSystemVersion(
                  "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                  "6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
    // The name reaches the summary line: whatever the file holds, it stays one printable line
    // of bounded length.
    const std::string longName(300, 'n');
    struct Case {
        std::string osRelease;
        std::string kernel;
        std::string expected;
    };
    // The cases fix these rules. No PRETTY_NAME, or an empty one, gives Linux. Lines may end in
    // CRLF. A lone quote stays as text. The last PRETTY_NAME wins. Escape, delete and NUL bytes
    // are dropped, and so is the kernel's newline; the explicit 22-byte length keeps the NUL
    // inside the string. A long name is cut to 200 bytes, and cut earlier if the cut would split a
    // UTF-8 character.
    const std::vector<Case> cases = {
        {"PRETTY_NAME=Plain\n", "", "Plain"},
        {"", "6.1", "Linux 6.1"},
        {"PRETTY_NAME=\"Debian 12\"\r\nNAME=x\r\n", "6.1", "Debian 12 6.1"},
        {"PRETTY_NAME=\"\"\n", "", "Linux"},
        {"PRETTY_NAME=\"\n", "", "\""},
        {"PRETTY_NAME='One'\nPRETTY_NAME=Two\n", "", "Two"},
        {std::string("PRETTY_NAME=A\x1b[2JB\x7f\0C\n", 22), "6.1\n", "A[2JBC 6.1"},
        {"PRETTY_NAME=" + longName + "\n", "", std::string(200, 'n')},
        // Cut before a two-byte letter that would straddle the bound.
        {"PRETTY_NAME=" + std::string(199, 'n') + "\xc3\xa9\n", "", std::string(199, 'n')},
        {"NAME=Only\n", "", "Linux"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(LiveDeviceCheck::operatingSystemVersion(testCase.osRelease, testCase.kernel),
                  testCase.expected)
            << testCase.osRelease;
    }
}

// A check over a test world and a scripted renderer: frames with the given GPU times.
class ScriptedLiveDeviceCheckTest : public testing::Test {
protected:
    // Builds a check at 320 × 210 over m_world. Its render closure takes GPU times from gpuMs in
    // turn and starts over at the front, so {4, 5} gives 4, 5, 4, 5 and so on; gpuMs must not be
    // empty. The closure keeps a pointer to the fixture, so the fixture must outlive the check and
    // any worker it starts. The on-screen frame time is fixed at 12.5 ms, which the fallback test
    // relies on.
    std::shared_ptr<LiveDeviceCheck> check(std::vector<double> gpuMs, bool withImages)
    {
        LiveDeviceCheckTarget target;
        target.world = m_world;
        target.gpuName = "Scripted GPU";
        target.lastRenderFrameMs = [] {
            return 12.5;
        };
        target.renderOffscreen = [this, gpuMs, withImages](std::int64_t width,
                                                           std::int64_t height) {
            // m_renders is read and bumped in one step, so it counts every render call, with or
            // without an image.
            const double ms = gpuMs[m_renders++ % gpuMs.size()];
            VollaryMetal4Renderer::OffscreenFrame frame;
            frame.gpuMs = ms;
            if (withImages) {
                // The pattern reads m_renders after the bump, so consecutive frames differ; grey
                // levels stay within 30 to 229.
                frame.image =
                    picture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            [this](std::uint32_t column, std::uint32_t row) {
                                return grey(static_cast<std::uint8_t>(
                                    (column * 7 + row * 3 + m_renders) % 200 + 30));
                            });
            }
            return frame;
        };
        return std::make_shared<LiveDeviceCheck>(std::move(target), LiveDeviceCheckSize{320, 210});
    }

    RealismScratchFolder m_scratch;
    std::shared_ptr<TestWorld> m_world = std::make_shared<TestWorld>();
    // The closure and the tests share this render count; a test uses it to tell that a second run
    // drew nothing.
    std::size_t m_renders = 0;
};

TEST_F(ScriptedLiveDeviceCheckTest, PrintsTheSummaryWritesBothFilesAndRunsOnce)
{
    // Twenty-four renders over this five-entry list use 0 four times. Once the zeros are dropped,
    // the 20 sorted times put 6 ms at index 10.
    const auto liveCheck = check({4, 5, 6, 7, 0}, true);
    testing::internal::CaptureStdout();
    const auto card = liveCheck->runOnDeviceRealismQAGate();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(printed, "LIVE_DEVICE_QA_SUMMARY: " + card->summaryLine + "\n");
    // Times 4, 5, 6, 7 five times over (the zeros dropped): the upper median is 6 ms.
    EXPECT_TRUE(card->summaryLine.find("| 166.7 FPS (") != std::string::npos) << card->summaryLine;
    // A full run draws 24 frames, and the world's clock ends at 24/60 s, a sixtieth per frame.
    EXPECT_EQ(m_renders, 24U);
    EXPECT_NEAR(m_world->elapsedSeconds(), 24.0F / 60, 1e-4);
    EXPECT_EQ(card->telemetry.deviceModel, "Scripted GPU");
    EXPECT_EQ(card->telemetry.bundleID, "com.tallowick.vollary");
    EXPECT_GT(card->telemetry.physicalFootprintMB, 1);
    // Only the length is checked: that of a UTC timestamp to the second with a trailing Z.
    EXPECT_EQ(card->telemetry.capturedAtISO.size(), std::string("2026-01-01T00:00:00Z").size());

    // Both files land in the scratch folder's default report folder, and the report decodes back
    // to the very scorecard returned.
    const std::filesystem::path folder = m_scratch.defaultReportFolder();
    EXPECT_EQ(scorecardFromJSON(readJSON(folder / Bridge::reportFilename)), *card);
    const auto frame = platform::image::readPNG(folder / Bridge::frameFilename);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 320U);

    // A second run on the same check returns nothing, prints nothing and renders nothing, because
    // the check runs once.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(liveCheck->runOnDeviceRealismQAGate().has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_renders, 24U);
}

// As the application runs it: one burst frame per turn of the main actor, so the window keeps
// drawing and hears a quit in between, then the audit on a worker the check joins when it goes.
TEST_F(ScriptedLiveDeviceCheckTest, ScheduledCheckRendersAFramePerTurnAndAuditsOnAWorker)
{
    auto liveCheck = check({4, 5, 6, 7}, true);
    platform::MainActor& actor = platform::MainActor::shared();
    testing::internal::CaptureStdout();
    // Starting draws the first burst frame at once and sets the flag before returning; the
    // remaining 23 frames come from turns of the main actor run below.
    liveCheck->startOnDeviceRealismQAGate();
    EXPECT_EQ(m_renders, 1U);
    EXPECT_TRUE(liveCheck->didRunLiveDeviceQA());
    const std::filesystem::path report = m_scratch.defaultReportFolder() / Bridge::reportFilename;
    // The actor is driven until all 24 frames exist, then until the worker has written the report;
    // the time limits only bound a hung run.
    ASSERT_TRUE(actor.runUntil([&] { return m_renders == 24U; }, std::chrono::seconds(60)));
    ASSERT_TRUE(
        actor.runUntil([&] { return std::filesystem::exists(report); }, std::chrono::seconds(120)));
    // The check is released before stdout is read, so the worker is joined and its summary line is
    // in the capture.
    liveCheck.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    const TeskLiveDeviceRealismScorecardV1340 card = scorecardFromJSON(readJSON(report));
    EXPECT_EQ(printed, "LIVE_DEVICE_QA_SUMMARY: " + card.summaryLine + "\n");
    EXPECT_EQ(m_renders, 24U);
}

TEST_F(ScriptedLiveDeviceCheckTest, WithoutTimesTheLastOnScreenFrameCounts)
{
    testing::internal::CaptureStdout();
    // Every GPU time is 0, so none counts, and the 12.5 ms on-screen frame gives 80 FPS.
    const auto card = check({0}, true)->runOnDeviceRealismQAGate();
    // The summary is captured only to keep it out of the test log.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(card.has_value());
    EXPECT_DOUBLE_EQ(card->telemetry.measuredFPS, 80);
}

TEST_F(ScriptedLiveDeviceCheckTest, NoImageMeansNoOutputButTheFlagStaysSet)
{
    // The frames come without images, so the audit has nothing to judge.
    const auto liveCheck = check({5}, false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(liveCheck->runOnDeviceRealismQAGate().has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(liveCheck->didRunLiveDeviceQA());
    EXPECT_FALSE(std::filesystem::exists(m_scratch.defaultReportFolder() / Bridge::reportFilename));

    // A host without a renderer never runs the check nor sets the flag.
    LiveDeviceCheck withoutRenderer(std::nullopt);
    EXPECT_FALSE(withoutRenderer.runOnDeviceRealismQAGate().has_value());
    EXPECT_FALSE(withoutRenderer.didRunLiveDeviceQA());
}

// The check on a real session host, rendering on the GPU at a reduced size.
class LiveDeviceCheckOnHostTest : public SessionHostFixture {
protected:
    // Gives the run its own report folder, which the test reads back below.
    RealismScratchFolder m_scratch;
};

TEST_F(LiveDeviceCheckOnHostTest, RunsOnARealRendererAtAReducedSize)
{
    ASSERT_NE(m_host, nullptr);
    // Without the switch in the arguments, nothing is scheduled.
    EXPECT_EQ(LiveDeviceCheck::scheduleIfRequested(*m_host, {"app"}), nullptr);
    // The full check on the host's own renderer, at 320 × 210 instead of the default size.
    LiveDeviceCheck liveCheck(LiveDeviceCheckTarget::ofHost(*m_host), {320, 210});
    testing::internal::CaptureStdout();
    const auto card = liveCheck.runOnDeviceRealismQAGate();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(card.has_value());
    EXPECT_TRUE(printed.starts_with("LIVE_DEVICE_QA_SUMMARY: [")) << printed;
    EXPECT_EQ(card->telemetry.deviceModel, m_host->renderer()->device()->name());
    EXPECT_TRUE(
        card->telemetry.thermalState == "nominal" || card->telemetry.thermalState == "fair" ||
        card->telemetry.thermalState == "serious" || card->telemetry.thermalState == "critical");
    EXPECT_GT(card->telemetry.measuredFPS, 0);
    // A report that did not pass must carry at least one violation.
    EXPECT_FALSE(card->photorealReport.violations.empty() && !card->photorealReport.passed);

    const std::filesystem::path folder = m_scratch.defaultReportFolder();
    EXPECT_EQ(scorecardFromJSON(readJSON(folder / Bridge::reportFilename)), *card);
    const auto frame = platform::image::readPNG(folder / Bridge::frameFilename);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 320U);
    EXPECT_EQ(frame->height, 210U);
    // Keeps the summary in gtest's result output; it also goes to stderr, since stdout was
    // captured.
    RecordProperty("summary", card->summaryLine);
    std::cerr << printed;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(liveCheck.runOnDeviceRealismQAGate().has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
