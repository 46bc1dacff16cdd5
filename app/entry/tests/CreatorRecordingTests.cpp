#include "app/entry/BrimmochTarvelApp.h"

#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/media/MovieWriter.h"
#include "platform/window/Window.h"

#include "MovieProbe.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WindowGroupTaps.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>
#include <span>
#include <string>
#include <system_error>

using namespace std::chrono_literals;

namespace {

constexpr auto recordingPatience = 60s;
// What a frame may take on top of its idle time while recording, for a loaded machine.
constexpr double recordingFrameSlack = 0.010;

// The first file in `folder` whose name starts with `prefix`.
std::optional<std::filesystem::path> fileStartingWith(const std::filesystem::path& folder,
                                                      const std::string& prefix)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return entry.path();
        }
    }
    return std::nullopt;
}

std::uintmax_t sizeOf(const std::optional<std::filesystem::path>& file)
{
    std::error_code error;
    const std::uintmax_t size = file ? std::filesystem::file_size(*file, error) : 0;
    return error ? 0 : size;
}

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double secondsSince(std::chrono::steady_clock::time_point from)
{
    return secondsBetween(from, std::chrono::steady_clock::now());
}

// An ffprobe rate such as "30/1"; 0 when it is not one.
double frameRate(const std::string& rate)
{
    double numerator = 0;
    double denominator = 0;
    if (std::sscanf(rate.c_str(), "%lf/%lf", &numerator, &denominator) != 2 || denominator == 0) {
        return 0;
    }
    return numerator / denominator;
}

// The application's window in a home folder of the test's own, its videos folder holding the
// clips folder.
class CreatorRecording : public testing::Test {
protected:
    // Before the test's own PATH hides the server's program.
    static void SetUpTestSuite() { XvfbDisplay::shared(); }

    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
    }

    void TearDown() override
    {
        if (m_group != nullptr) {
            m_group->handle(StageEvent::ofKind(StageEvent::Kind::quit));
            m_mainActor.runUntil([&] { return m_mainActor.context().stopped(); },
                                 recordingPatience);
            m_group.reset();
            m_mainActor.runUntilIdle();
        }
    }

    // The window opened and its first frame drawn; the test skipped when this machine cannot
    // show it.
    void openWindow()
    {
        std::string whyUnavailable;
        m_group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                    BrimmochTarvelApp::body(), &whyUnavailable);
        if (m_group == nullptr) {
            GTEST_SKIP() << whyUnavailable;
        }
        // What is recorded is whatever the window shows, at its size: the smallest window the
        // HUD keeps whole, which software rasterisers draw and the encoder takes several times
        // faster.
        m_group->window().setSize(WindowGroup::minimumWidth, WindowGroup::minimumHeight);
        m_overlay = m_group->shell().creatorOverlay();
        ASSERT_NE(m_overlay, nullptr);
        m_group->start(m_mainActor);
        ASSERT_TRUE(m_mainActor.runUntil([&] { return m_group->stageView().drawnFrameCount() > 0; },
                                         recordingPatience));
    }

    bool isWindowOpen() const { return !IsSkipped() && !HasFatalFailure(); }

    const TemporaryFolder m_home;
    const std::filesystem::path m_videos = m_home.path() / "Videos";
    const ScopedEnvironment m_homeVariable{"HOME", m_home.path().c_str()};
    const ScopedEnvironment m_configuration{"XDG_CONFIG_HOME", (m_home.path() / ".config").c_str()};
    const ScopedEnvironment m_videosVariable{"XDG_VIDEOS_DIR", m_videos.c_str()};
    const ScopedEnvironment m_audioDriver{"SDL_AUDIODRIVER", "dummy"};
    // The saved clip is not shown in a file manager from a test: nothing the revealer would
    // run is on the path.
    const ScopedEnvironment m_path{"PATH", (m_home.path() / "no-programs").c_str()};
    const std::filesystem::path m_clips = m_videos / "TallowickClips";
    platform::MainActor& m_mainActor = platform::MainActor::shared();
    std::unique_ptr<WindowGroup> m_group;
    std::shared_ptr<TeskCreatorStudioOverlayModifierV1045> m_overlay;
};

} // namespace

// The running application records its own window as a user records it: the pill opened, the
// microphone left out, the record button pressed, some frames drawn, the button pressed again;
// the clip in the videos folder holds the window's frames in H.264 at its size and the game's
// sound, with its music, in AAC.
TEST_F(CreatorRecording, RecordsTheWindowWithTheGameSoundIntoTheClipsFolder)
{
    openWindow();
    if (!isWindowOpen()) {
        return;
    }
    const auto& group = m_group;
    const auto& overlay = m_overlay;
    platform::MainActor& mainActor = m_mainActor;
    const std::filesystem::path& clips = m_clips;

    // The draw loop's pace before recording, to set beside its pace while recording.
    const auto idleFrom = std::chrono::steady_clock::now();
    const std::int64_t idleFramesFrom = group->stageView().drawnFrameCount();
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return group->stageView().drawnFrameCount() >= idleFramesFrom + 10; },
        recordingPatience));
    const double idleFrameSeconds =
        secondsSince(idleFrom) /
        static_cast<double>(group->stageView().drawnFrameCount() - idleFramesFrom);

    tapElement(*group, "pill.expand");
    ASSERT_NE(overlay->studio(), nullptr);
    tapElement(*group, "pill.microphone");
    EXPECT_FALSE(overlay->studio()->isMicIncluded.get());
    const auto recordTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->isRecording.get(); }, recordingPatience))
        << overlay->studio()->statusMessage.get();
    const auto recordingSeenAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->layer().element("consentPrompt").has_value())
        << "without the microphone nothing is asked";

    // The movie grows in the clips folder as the window's frames are encoded; a second and a
    // half of it leaves the music time to be heard.
    const auto startedAt = std::chrono::steady_clock::now();
    const std::int64_t framesAtStart = group->stageView().drawnFrameCount();
    const auto partial = [&] {
        return fileStartingWith(clips, ".TallowickRecording");
    };
    ASSERT_TRUE(partial().has_value());
    const std::uintmax_t sizeAtStart = sizeOf(partial());
    ASSERT_TRUE(mainActor.runUntil(
        [&] {
            return group->stageView().drawnFrameCount() >= framesAtStart + 10 &&
                   sizeOf(partial()) > sizeAtStart &&
                   std::chrono::steady_clock::now() - startedAt >= 1500ms;
        },
        recordingPatience));

    const double recordingFrameSeconds =
        secondsSince(startedAt) /
        static_cast<double>(group->stageView().drawnFrameCount() - framesAtStart);
    const auto stopTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(mainActor.runUntil([&] { return !overlay->studio()->isRecording.get(); },
                                   recordingPatience));
    const auto stopSeenAt = std::chrono::steady_clock::now();
    std::cout << "draw loop: " << idleFrameSeconds * 1000 << " ms a frame before recording, "
              << recordingFrameSeconds * 1000 << " ms while recording\n";
    // The copy and the encoding run beside the draw loop: recording may slow it to no less
    // than half its idle pace (with a little room for a loaded machine's jitter).
    EXPECT_LE(recordingFrameSeconds, 2 * idleFrameSeconds + recordingFrameSlack)
        << "recording holds up the draw loop";
    const std::string status = overlay->studio()->statusMessage.get();
    ASSERT_TRUE(status.starts_with("Saved ")) << status;
    const auto clip = clips / status.substr(std::string("Saved ").size());
    ASSERT_TRUE(std::filesystem::exists(clip)) << clip;
    EXPECT_FALSE(partial().has_value()) << "the movie was moved to its name";

    const auto movie = platform::media::testing::probeMovie(clip);
    ASSERT_TRUE(movie);
    const auto* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    // 4:2:0 needs even sides.
    EXPECT_EQ(video->width, static_cast<int>(group->window().drawableWidth() & ~1u));
    EXPECT_EQ(video->height, static_cast<int>(group->window().drawableHeight() & ~1u));
    EXPECT_GT(video->frameCount, 1);
    // The movie lasts from the recorder's start to its stop, to the frame: each happened between
    // the tap and the moment the controller was seen to follow it.
    const double rate = frameRate(video->averageFrameRate);
    ASSERT_GT(rate, 0) << video->averageFrameRate;
    const double framePeriod = 1.0 / rate;
    EXPECT_GE(video->durationSeconds, secondsBetween(recordingSeenAt, stopTappedAt) - framePeriod);
    EXPECT_LE(video->durationSeconds, secondsBetween(recordTappedAt, stopSeenAt) + framePeriod);
    const auto* sound = movie->firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    // The music plays from the window's start (SDL's dummy driver opens the one output for its
    // engine, so the cues are silent here) and is heard in the clip.
    const auto samples = platform::media::testing::decodeAudioMono(clip, 44100);
    ASSERT_GT(samples.size(), 44100u);
    EXPECT_GT(platform::media::testing::rootMeanSquare(std::span(samples).subspan(22050)), 0.005);
}

// The 9:16 clip of the running application, asked for with the pill open and the studio's
// status line under it: a whole movie in the clips folder whose picture is the table as the
// window draws it (not the stand-by board), taken before the window's 2D layer, so neither the
// pill nor the status line is in it.
TEST_F(CreatorRecording, ExportsAClipOfTheTableWithoutTheCreatorControls)
{
    openWindow();
    if (!isWindowOpen()) {
        return;
    }
    tapElement(*m_group, "pill.expand");
    ASSERT_TRUE(m_group->layer().element("studioStatus").has_value());
    tapElement(*m_group, "pill.clip");
    // Said at once, and a second tap meanwhile makes no second clip.
    ASSERT_TRUE(m_overlay->clipExportProgress().has_value());
    const auto statusSays = [&](std::string_view start) {
        const auto elements = m_group->layer().elements();
        return std::any_of(elements.begin(), elements.end(),
                           [&](const auto& element) { return element.content.starts_with(start); });
    };
    EXPECT_TRUE(statusSays("Making the 9:16 clip…"));
    tapElement(*m_group, "pill.clip");
    ASSERT_TRUE(m_mainActor.runUntil(
        [&] { return m_overlay->clipExportProgress().value_or(1.0) >= 0.3; }, recordingPatience));
    const std::int64_t framesBefore = m_group->stageView().drawnFrameCount();
    ASSERT_TRUE(m_mainActor.runUntil(
        [&] { return m_group->stageView().drawnFrameCount() > framesBefore; }, recordingPatience));
    saveWindowPicture(*m_group, "ClipExporting.png");
    const auto clips = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_clips, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".") && name.find("_Highlight_") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    const auto clip = [&] {
        const auto found = clips();
        return found.empty() ? std::nullopt : std::optional(found.front());
    };
    // The toast comes once the clip is written; on a loaded machine that takes a while.
    ASSERT_TRUE(m_mainActor.runUntil(
        [&] { return m_group->layer().element("clipToast").has_value(); }, 3 * recordingPatience));
    EXPECT_FALSE(m_overlay->clipExportProgress().has_value());
    ASSERT_TRUE(clip().has_value());
    EXPECT_EQ(clips().size(), 1u);
    const auto movie = platform::media::testing::probeMovie(*clip());
    ASSERT_TRUE(movie);
    const auto* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 1080);
    EXPECT_EQ(video->frameCount, 90);

    // Frame 0 at the middle of the picture: the table, not the stand-by board's blue.
    const std::vector<std::uint8_t> frame =
        platform::media::testing::decodeVideoFrameRGB(*clip(), 0);
    ASSERT_EQ(frame.size(), std::size_t{1080} * 1920 * 3);
    const std::uint8_t* middle = frame.data() + (std::size_t{960} * 1080 + 540) * 3;
    const int standByBoard[3] = {23, 41, 71};
    int difference = 0;
    for (int channel = 0; channel < 3; ++channel) {
        difference = std::max(difference, std::abs(middle[channel] - standByBoard[channel]));
    }
    EXPECT_GT(difference, 12) << "the clip shows the stand-by board, not the table";
}

// A streamer who ends the application with SIGTERM (a logout, a service manager, Ctrl+C in
// its terminal) mid-recording keeps what was recorded: the movie is finished under its own
// name, and its length is the time the recording clock showed.
TEST_F(CreatorRecording, TerminatingTheApplicationMidRecordingSavesTheMovie)
{
    openWindow();
    if (!isWindowOpen()) {
        return;
    }
    auto& group = m_group;
    const auto& overlay = m_overlay;
    platform::MainActor& mainActor = m_mainActor;
    const std::filesystem::path& clips = m_clips;
    tapElement(*group, "pill.expand");
    tapElement(*group, "pill.microphone");
    const auto recordTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->isRecording.get(); }, recordingPatience))
        << overlay->studio()->statusMessage.get();
    const auto recordingSeenAt = std::chrono::steady_clock::now();

    // Three seconds on the clock, read as the button shows it the moment it shows them: on
    // a loaded machine the clock's tick waits for slow frames, but it tells the time that
    // passed, not how many ticks got their turn.
    const auto shownSeconds = [&] {
        const std::string clock = overlay->studio()->formattedRecordingTime();
        return std::stoi(clock.substr(0, clock.find(':'))) * 60 +
               std::stoi(clock.substr(clock.find(':') + 1));
    };
    ASSERT_TRUE(mainActor.runUntil([&] { return shownSeconds() >= 3; }, recordingPatience));
    EXPECT_NEAR(shownSeconds(), secondsSince(recordingSeenAt), 1.0)
        << overlay->studio()->formattedRecordingTime();

    const auto terminatedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(
        mainActor.runUntil([&] { return mainActor.context().stopped(); }, recordingPatience))
        << "SIGTERM quits the application";
    // The application lets go of everything as it ends; so does the test.
    m_overlay.reset();
    group.reset();
    const auto closedAt = std::chrono::steady_clock::now();
    mainActor.runUntilIdle();

    std::optional<std::filesystem::path> movie;
    for (const auto& entry : std::filesystem::directory_iterator(clips)) {
        if (entry.path().filename().string().find("_CreatorRec_") != std::string::npos) {
            movie = entry.path();
        }
    }
    ASSERT_TRUE(movie.has_value()) << "the recording was kept under its name";
    EXPECT_FALSE(fileStartingWith(clips, ".TallowickRecording").has_value());
    const auto probed = platform::media::testing::probeMovie(*movie);
    ASSERT_TRUE(probed) << "ffprobe reads the movie";
    const auto* video = probed->firstStream("video");
    ASSERT_NE(video, nullptr);
    // It holds what was recorded until the signal, to within a second, and what the window
    // still drew while the application closed (a loaded machine's slow last frames).
    EXPECT_GE(video->durationSeconds, secondsBetween(recordingSeenAt, terminatedAt) - 1.0);
    EXPECT_LE(video->durationSeconds, secondsBetween(recordTappedAt, closedAt) + 1.0);
    std::cout << "recorded " << secondsBetween(recordingSeenAt, terminatedAt)
              << " s until the signal, closed " << secondsBetween(terminatedAt, closedAt)
              << " s after it; the movie lasts " << video->durationSeconds << " s\n";
}

// A session killed mid-recording left its take's fragments in the clips folder: the next start
// of the application saves them as a movie of their own, which ffprobe plays, without a tap.
TEST_F(CreatorRecording, TheNextStartSavesATakeThatAKilledSessionLeft)
{
    std::filesystem::create_directories(m_clips);
    const auto fragments =
        m_clips / ".TallowickRecording_CreatorRec_1767139200.mp4.tmp-0123456789abcdef";
    {
        // Two seconds written as a recording writes them, never finished: what a kill leaves.
        platform::media::MovieWriter writer(fragments,
                                            {.width = 320,
                                             .height = 200,
                                             .framesPerSecond = 30,
                                             .averageBitRate = 1'000'000,
                                             .maximumKeyFrameInterval = 15,
                                             .profile = platform::media::VideoProfile::main,
                                             .pace = platform::media::EncoderPace::realTime,
                                             .threadCount = 1,
                                             .fragmentSeconds = 0.5},
                                            std::nullopt);
        const std::vector<std::uint8_t> pixels(std::size_t{320} * 200 * 4, 128);
        for (std::int64_t index = 0; index < 60; ++index) {
            writer.appendVideoFrame({.bytes = pixels,
                                     .width = 320,
                                     .height = 200,
                                     .bytesPerRow = 320 * 4,
                                     .layout = platform::media::PixelLayout::rgba},
                                    index);
        }
    }
    openWindow();
    if (!isWindowOpen()) {
        return;
    }
    const auto saved = m_clips / "TallowickRecording_CreatorRec_1767139200.mp4";
    ASSERT_TRUE(m_mainActor.runUntil(
        [&] { return std::filesystem::exists(saved) && !std::filesystem::exists(fragments); },
        recordingPatience));
    const auto movie = platform::media::testing::probeMovie(saved);
    ASSERT_TRUE(movie) << "ffprobe reads the saved take";
    ASSERT_NE(movie->firstStream("video"), nullptr);
    EXPECT_GE(movie->durationSeconds, 1.0);
}
