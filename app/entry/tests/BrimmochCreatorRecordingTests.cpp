#include "app/entry/BrimmochTarvelApp.h"

#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/VollaryWindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/window/Window.h"

#include "MovieProbe.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WindowGroupTaps.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

using namespace std::chrono_literals;

namespace {

constexpr auto patience = 60s;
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

} // namespace

// The running application records its own window as a user records it: the pill opened, the
// microphone left out, the record button pressed, some frames drawn, the button pressed again;
// the clip in the videos folder holds the window's frames in H.264 at its size and the game's
// sound, with its music, in AAC.
TEST(BrimmochCreatorRecording, RecordsTheWindowWithTheGameSoundIntoTheClipsFolder)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    const TemporaryFolder home;
    const std::filesystem::path videos = home.path() / "Videos";
    const ScopedEnvironment homeVariable("HOME", home.path().c_str());
    const ScopedEnvironment configuration("XDG_CONFIG_HOME", (home.path() / ".config").c_str());
    const ScopedEnvironment videosVariable("XDG_VIDEOS_DIR", videos.c_str());
    const ScopedEnvironment audioDriver("SDL_AUDIODRIVER", "dummy");
    // The saved clip is not shown in a file manager from a test: nothing the revealer would
    // run is on the path.
    const ScopedEnvironment path("PATH", (home.path() / "no-programs").c_str());
    const std::filesystem::path clips = videos / "TallowickClips";

    std::string whyUnavailable;
    auto group = VollaryWindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                          BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        GTEST_SKIP() << whyUnavailable;
    }
    const auto overlay = group->shell().creatorOverlay();
    ASSERT_NE(overlay, nullptr);
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    ASSERT_TRUE(
        mainActor.runUntil([&] { return group->stageView().drawnFrameCount() > 0; }, patience));

    // The draw loop's pace before recording, to set beside its pace while recording.
    const auto idleFrom = std::chrono::steady_clock::now();
    const std::int64_t idleFramesFrom = group->stageView().drawnFrameCount();
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return group->stageView().drawnFrameCount() >= idleFramesFrom + 10; }, patience));
    const double idleFrameSeconds =
        secondsSince(idleFrom) /
        static_cast<double>(group->stageView().drawnFrameCount() - idleFramesFrom);

    tapElement(*group, "pill.expand");
    ASSERT_NE(overlay->studio(), nullptr);
    tapElement(*group, "pill.microphone");
    EXPECT_FALSE(overlay->studio()->isMicIncluded.get());
    const auto recordTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(mainActor.runUntil([&] { return overlay->studio()->isRecording.get(); }, patience))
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
        patience));

    const double recordingFrameSeconds =
        secondsSince(startedAt) /
        static_cast<double>(group->stageView().drawnFrameCount() - framesAtStart);
    const auto stopTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(
        mainActor.runUntil([&] { return !overlay->studio()->isRecording.get(); }, patience));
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

    group->handle(VollaryStageEvent::ofKind(VollaryStageEvent::Kind::quit));
    EXPECT_TRUE(mainActor.runUntil([&] { return mainActor.context().stopped(); }, patience));
    group.reset();
    mainActor.runUntilIdle();
}

// A streamer who ends the application with SIGTERM (a logout, a service manager, Ctrl+C in
// its terminal) mid-recording keeps what was recorded: the movie is finished under its own
// name, and its length is the time the recording clock showed.
TEST(BrimmochCreatorRecording, TerminatingTheApplicationMidRecordingSavesTheMovie)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    const TemporaryFolder home;
    const std::filesystem::path videos = home.path() / "Videos";
    const ScopedEnvironment homeVariable("HOME", home.path().c_str());
    const ScopedEnvironment configuration("XDG_CONFIG_HOME", (home.path() / ".config").c_str());
    const ScopedEnvironment videosVariable("XDG_VIDEOS_DIR", videos.c_str());
    const ScopedEnvironment audioDriver("SDL_AUDIODRIVER", "dummy");
    const ScopedEnvironment path("PATH", (home.path() / "no-programs").c_str());
    const std::filesystem::path clips = videos / "TallowickClips";

    std::string whyUnavailable;
    auto group = VollaryWindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                          BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        GTEST_SKIP() << whyUnavailable;
    }
    const auto overlay = group->shell().creatorOverlay();
    ASSERT_NE(overlay, nullptr);
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    ASSERT_TRUE(
        mainActor.runUntil([&] { return group->stageView().drawnFrameCount() > 0; }, patience));
    tapElement(*group, "pill.expand");
    tapElement(*group, "pill.microphone");
    const auto recordTappedAt = std::chrono::steady_clock::now();
    tapElement(*group, "pill.record");
    ASSERT_TRUE(mainActor.runUntil([&] { return overlay->studio()->isRecording.get(); }, patience))
        << overlay->studio()->statusMessage.get();
    const auto recordingSeenAt = std::chrono::steady_clock::now();

    // Three seconds on the clock, read as the button shows it.
    constexpr auto recorded = 3s;
    mainActor.runFor(recorded - (recordingSeenAt - recordTappedAt));
    const std::string clock = overlay->studio()->formattedRecordingTime();
    const double shownSeconds = std::stoi(clock.substr(0, clock.find(':'))) * 60 +
                                std::stoi(clock.substr(clock.find(':') + 1));
    EXPECT_NEAR(shownSeconds, secondsSince(recordingSeenAt), 1.0) << clock;

    const auto terminatedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(mainActor.runUntil([&] { return mainActor.context().stopped(); }, patience))
        << "SIGTERM quits the application";
    group.reset();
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
    EXPECT_NEAR(video->durationSeconds, secondsBetween(recordingSeenAt, terminatedAt), 1.0);
}
