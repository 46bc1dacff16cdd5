/*
 * Tests the creator studio controller against fakes for its camera feed, screen recorder, file
 * revealer and microphone consent. Each fake only counts calls and keeps the callbacks it is
 * handed. A test drives the controller, fires a kept callback from a separate thread with
 * callFromAnotherThread, then runs the main actor with settle or waitFor, so the controller's
 * reaction happens on the actor. The fixture uses a temporary clips folder and a wall clock fixed
 * at fixedWallClock, so saved names carry one known time. Standalone tests cover time formatting,
 * remembered consent, and the scale and offset clamps.
 */
#include "TallowickCreatorStudio/CreatorStudio/TeskCreatorStudioControllerV1045.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Controller = TeskCreatorStudioControllerV1045;
using Mode = TeskFacecamBackgroundModeV1045;

// Only the whole seconds reach the file names: the expected names end in _1767139200.
constexpr double fixedWallClock = 1767139200.75;

// Keeps the start report, frame handler and loss report, so a test can call them the way a real
// feed would.
class FakeCameraFeed final : public CreatorCameraFeed {
public:
    void updateSettings(Mode mode, bool mirrored) override
    {
        settings.emplace_back(mode, mirrored);
    }
    void start(StartReport completion) override
    {
        ++starts;
        report = std::move(completion);
    }
    void stop() override { ++stops; }
    void setFrameHandler(FrameHandler handler) override { frameHandler = std::move(handler); }
    void setLossReport(StartReport report) override { lossReport = std::move(report); }

    // One entry per updateSettings call, in order, with repeats kept.
    std::vector<std::pair<Mode, bool>> settings;
    int starts = 0;
    int stops = 0;
    StartReport report;
    FrameHandler frameHandler;
    StartReport lossReport;
};

// Starts and saves nothing: startHandler and stopCompletion wait until the test answers them, and
// stoppedTo holds the path the controller asked for.
class FakeScreenRecorder final : public CreatorScreenRecorder {
public:
    bool isAvailable() const override { return available; }
    void setMicrophoneEnabled(bool enabled) override { microphone = enabled; }
    void startRecording(Completion handler) override
    {
        ++starts;
        startHandler = std::move(handler);
    }
    void stopRecording(const std::filesystem::path& outputFile, SaveCompletion completion) override
    {
        stoppedTo = outputFile;
        stopCompletion = std::move(completion);
    }

    bool available = true;
    // Stays empty until the controller sets it, so "never set" differs from false.
    std::optional<bool> microphone;
    int starts = 0;
    Completion startHandler;
    std::filesystem::path stoppedTo;
    SaveCompletion stopCompletion;
};

class FakeFileRevealer final : public CreatorFileRevealer {
public:
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    std::vector<std::filesystem::path> revealed;
};

// The pending answer lets the test decide when consent comes back and what it is.
class FakeConsent final : public MicrophoneConsent {
public:
    void requestAccess(std::function<void(bool granted)> answer) override
    {
        ++asks;
        pending = std::move(answer);
    }
    int asks = 0;
    std::function<void(bool)> pending;
};

// Runs the callback on a thread of its own, as the platform's services do.
template <class Callback> void callFromAnotherThread(Callback&& callback)
{
    // join makes the callback finish before the test goes on. Anything the controller posts to the
    // actor still waits for settle.
    std::thread(std::forward<Callback>(callback)).join();
}

class CreatorStudioController : public ::testing::Test {
protected:
    // Every test starts from a controller on the fixture's fakes. A test that needs a manual clock
    // builds a new one.
    CreatorStudioController() { m_controller = makeController(nullptr); }

    // With `steadyClock` none, the process's own.
    std::shared_ptr<Controller> makeController(const platform::Clock* steadyClock)
    {
        return Controller::make(
            Controller::Services{.cameraFeed = m_feed,
                                 .screenRecorder = m_recorder,
                                 .fileRevealer = m_revealer,
                                 .microphoneConsent = m_consent,
                                 .clipsDirectory = [this] { return m_folder.path(); },
                                 .wallClockSeconds = [] { return fixedWallClock; },
                                 .steadyClock = steadyClock},
            m_actor);
    }

    // Runs all work queued on the actor, including work the fakes' callbacks posted from other
    // threads.
    void settle() { m_actor.runUntilIdle(); }

    bool waitFor(const std::function<bool()>& condition)
    {
        // Gives state driven by the controller's timers, such as the pulse, up to 20 s to change.
        return m_actor.runUntil(condition, 20s);
    }

    // A recording started without the microphone, so no consent is asked.
    void startRecordingWithoutMicrophone()
    {
        // With the microphone left out, no consent is asked and the recorder starts at once, so
        // startHandler is set when the next step calls it.
        m_controller->isMicIncluded = false;
        m_controller->startRecording("Brimmoch Tarvel");
        callFromAnotherThread([this] { m_recorder->startHandler(std::nullopt); });
        settle();
        ASSERT_TRUE(m_controller->isRecording);
    }

    // The recorder saves the movie as asked, or under `savedName` in the same folder.
    void saveRecording(const std::optional<std::string>& error,
                       const std::optional<std::string>& savedName = std::nullopt)
    {
        m_controller->stopRecording("Brimmoch Tarvel");
        // An error comes with an empty path. Otherwise the path is the one asked for, or a sibling
        // named savedName, as when the recorder picks a free numbered name.
        const std::filesystem::path saved = error ? std::filesystem::path()
                                            : savedName
                                                ? m_recorder->stoppedTo.parent_path() / *savedName
                                                : m_recorder->stoppedTo;
        // Capturing by reference is sound because callFromAnotherThread joins before returning.
        callFromAnotherThread([&] { m_recorder->stopCompletion(error, saved); });
        settle();
    }

    // Members are destroyed in reverse order, so m_controller goes first, while the fakes, actor
    // and folder it uses still exist.
    TemporaryFolder m_folder;
    platform::MainActor m_actor;
    std::shared_ptr<FakeCameraFeed> m_feed = std::make_shared<FakeCameraFeed>();
    std::shared_ptr<FakeScreenRecorder> m_recorder = std::make_shared<FakeScreenRecorder>();
    std::shared_ptr<FakeFileRevealer> m_revealer = std::make_shared<FakeFileRevealer>();
    std::shared_ptr<FakeConsent> m_consent = std::make_shared<FakeConsent>();
    std::shared_ptr<Controller> m_controller;
};

TEST_F(CreatorStudioController, startsReadyWithTheCardAtItsPlace)
{
    EXPECT_EQ(m_controller->statusMessage.get(), "Creator Cam Ready");
    EXPECT_FALSE(m_controller->isCameraEnabled);
    EXPECT_EQ(m_controller->backgroundMode.get(), Mode::cutoutNoBackground);
    EXPECT_EQ(m_controller->frameShape.get(), TeskFacecamShapeV1045::freeCutout);
    EXPECT_TRUE(m_controller->isMirrored);
    EXPECT_TRUE(m_controller->isMicIncluded);
    // 0.25 is the meter's resting value; the camera tests wait for a tick to move it.
    EXPECT_DOUBLE_EQ(m_controller->micActivityLevel, 0.25);
    EXPECT_EQ(m_controller->offset.get(), glm::dvec2(-16.0, -96.0));
    EXPECT_DOUBLE_EQ(m_controller->scale, 1.0);
    EXPECT_FALSE(m_controller->isPulseRunning());
    // The initial values never reached the feed.
    EXPECT_TRUE(m_feed->settings.empty());
}

TEST_F(CreatorStudioController, everyAssignmentOfModeOrMirrorReachesTheFeed)
{
    // Equal values are not filtered: both writes reach the feed, each paired with the current
    // mirror flag (true by default).
    m_controller->backgroundMode = Mode::studioBlur;
    m_controller->backgroundMode = Mode::studioBlur;
    m_controller->isMirrored = false;
    const std::vector<std::pair<Mode, bool>> expected{
        {Mode::studioBlur, true}, {Mode::studioBlur, true}, {Mode::studioBlur, false}};
    EXPECT_EQ(m_feed->settings, expected);
}

struct CameraReportCase {
    bool ok;
    const char* message;
};

class CameraReports : public CreatorStudioController,
                      public ::testing::WithParamInterface<CameraReportCase> {};

// Whatever the feed reports, from whichever thread, reaches the status line on the actor; the
// meter runs from the switch-on, before any answer.
TEST_P(CameraReports, feedReportBecomesTheStatus)
{
    // Set before the switch-on, so the feed is started with fullCamera.
    m_controller->backgroundMode = Mode::fullCamera;
    m_controller->toggleCamera();
    EXPECT_TRUE(m_controller->isCameraEnabled);
    EXPECT_EQ(m_feed->starts, 1);
    EXPECT_EQ(m_feed->settings.back(), std::make_pair(Mode::fullCamera, true));
    // The pulse starts with the switch-on, before the feed has answered.
    EXPECT_TRUE(m_controller->isPulseRunning());

    callFromAnotherThread([this] { m_feed->report(GetParam().ok, GetParam().message); });
    // The report is only queued until the actor runs, so the status is still the first one.
    EXPECT_EQ(m_controller->statusMessage.get(), "Creator Cam Ready");
    settle();
    EXPECT_EQ(m_controller->statusMessage.get(), GetParam().message);
    EXPECT_EQ(m_controller->isUsingLiveHardwareCamera.get(), GetParam().ok);
    EXPECT_TRUE(m_controller->isCameraEnabled);
    // Waits for the first tick to replace 0.25. Every report case then gives a level between 0.18
    // and 0.73.
    ASSERT_TRUE(waitFor([this] { return m_controller->micActivityLevel.get() != 0.25; }));
    EXPECT_GE(m_controller->micActivityLevel.get(), 0.18);
    EXPECT_LE(m_controller->micActivityLevel.get(), 0.73);
}

// One live case and three fallback messages, each shown word for word as the status.
INSTANTIATE_TEST_SUITE_P(
    Reports, CameraReports,
    ::testing::Values(CameraReportCase{true, "Live Camera Active"},
                      CameraReportCase{false, "No front camera detected — using Studio Preview"},
                      CameraReportCase{false, "Camera permission denied — using Studio Preview"},
                      CameraReportCase{false, "Camera restricted — using Studio Preview"}));

TEST_F(CreatorStudioController, aCameraThatStopsIsReportedWhileTheCameraIsOn)
{
    // The escape is the same dash the fallback messages use.
    const std::string stopped = "Camera stopped \u2014 using Studio Preview";
    m_controller->toggleCamera();
    callFromAnotherThread([this] { m_feed->report(true, "Live Camera Active"); });
    settle();
    ASSERT_TRUE(m_controller->isUsingLiveHardwareCamera);
    callFromAnotherThread([&] { m_feed->lossReport(false, stopped); });
    settle();
    EXPECT_FALSE(m_controller->isUsingLiveHardwareCamera);
    EXPECT_EQ(m_controller->statusMessage.get(), stopped);

    // The next switch-on starts the feed again.
    m_controller->toggleCamera();
    // Off and then on again: the second switch-on calls start on the feed a second time.
    m_controller->toggleCamera();
    EXPECT_EQ(m_feed->starts, 2);
    callFromAnotherThread([this] { m_feed->report(true, "Live Camera Active"); });
    settle();
    // A loss reported after the camera was switched off changes nothing.
    m_controller->toggleCamera();
    callFromAnotherThread([&] { m_feed->lossReport(false, stopped); });
    settle();
    EXPECT_EQ(m_controller->statusMessage.get(), "Live Camera Active");
}

TEST_F(CreatorStudioController, cameraFramesArriveOnTheActor)
{
    auto frame = std::make_shared<const platform::image::RGBA8Image>(
        platform::image::RGBA8Image{1, 1, {1, 2, 3, 255}});
    callFromAnotherThread([&] { m_feed->frameHandler(frame); });
    // The frame waits on the actor's queue until settle runs.
    EXPECT_EQ(m_controller->latestCameraFrame.get(), nullptr);
    settle();
    // The controller holds the same shared image, compared here by pointer.
    EXPECT_EQ(m_controller->latestCameraFrame.get(), frame);
}

TEST_F(CreatorStudioController, switchingTheCameraOffStopsThePulseUnlessRecording)
{
    m_controller->toggleCamera();
    callFromAnotherThread([this] { m_feed->report(true, "Live Camera Active"); });
    settle();
    m_controller->toggleCamera();
    // Switching off stops the feed once, drops the live flag and stops the pulse, but leaves the
    // status.
    EXPECT_EQ(m_feed->stops, 1);
    EXPECT_FALSE(m_controller->isUsingLiveHardwareCamera);
    EXPECT_FALSE(m_controller->isPulseRunning());
    EXPECT_EQ(m_controller->statusMessage.get(), "Live Camera Active");

    // Camera off during a recording: the pulse keeps counting; saving then stops it.
    m_controller->toggleCamera();
    startRecordingWithoutMicrophone();
    m_controller->toggleCamera();
    EXPECT_TRUE(m_controller->isPulseRunning());
    // With the camera off mid-recording, the elapsed count still climbs to 2.
    ASSERT_TRUE(waitFor([this] { return m_controller->recordingElapsedSeconds.get() >= 2; }));
    saveRecording(std::nullopt);
    // Once saved, with the camera off and nothing recording, nothing keeps the pulse going.
    EXPECT_FALSE(m_controller->isPulseRunning());
    EXPECT_FALSE(m_controller->isRecording);
}

TEST_F(CreatorStudioController, savingWithTheCameraOnFreezesTheCountButKeepsThePulse)
{
    m_controller->toggleCamera();
    startRecordingWithoutMicrophone();
    ASSERT_TRUE(waitFor([this] { return m_controller->recordingElapsedSeconds.get() >= 1; }));
    saveRecording(std::nullopt);
    // The count at the moment the save finished, compared after more ticks.
    const std::int64_t count = m_controller->recordingElapsedSeconds;
    EXPECT_TRUE(m_controller->isPulseRunning());
    // Two more ticks go by (the level is 0 with the microphone off, then set again) without
    // the count moving.
    int ticks = 0;
    // Each tick sets the meter level, so counting notifications counts ticks.
    auto subscription = m_controller->micActivityLevel.subscribe([&](double) { ++ticks; });
    ASSERT_TRUE(waitFor([&] { return ticks >= 2; }));
    EXPECT_EQ(m_controller->recordingElapsedSeconds.get(), count);
    // With the microphone left out, the level ticks at 0.
    EXPECT_EQ(m_controller->micActivityLevel.get(), 0.0);
}

// An unavailable recorder changes only the status: no consent prompt, no recorder start, no pulse.
TEST_F(CreatorStudioController, unavailableRecorderOnlySaysSo)
{
    m_recorder->available = false;
    m_controller->startRecording("Ur");
    EXPECT_EQ(m_controller->statusMessage.get(),
              "Screen Recorder ready (enable Screen Recording in System Settings)");
    EXPECT_EQ(m_recorder->starts, 0);
    EXPECT_EQ(m_consent->asks, 0);
    EXPECT_FALSE(m_controller->isPulseRunning());
}

TEST_F(CreatorStudioController, failedStartReportsTheRecordersError)
{
    startRecordingWithoutMicrophone();
    // A first recording is made and saved, so the controller is idle again before the failing
    // start.
    saveRecording(std::nullopt);
    // A count of 7 shows that a failed start leaves the count alone, where a successful start
    // resets it to 0.
    m_controller->recordingElapsedSeconds = 7;
    m_controller->startRecording("Ur");
    callFromAnotherThread([this] { m_recorder->startHandler(std::string("no encoder")); });
    settle();
    // The recorder's message is shown after a "Rec error: " prefix.
    EXPECT_EQ(m_controller->statusMessage.get(), "Rec error: no encoder");
    EXPECT_FALSE(m_controller->isRecording);
    EXPECT_EQ(m_controller->recordingElapsedSeconds.get(), 7);
}

// granted is empty when no prompt is expected; microphoneRecorded is what the recorder should be
// told.
struct ConsentCase {
    const char* name;
    bool micIncluded;
    std::optional<bool> granted;
    bool microphoneRecorded;
    const char* status;
};

class MicrophoneConsentCases : public CreatorStudioController,
                               public ::testing::WithParamInterface<ConsentCase> {};

// The microphone is recorded only when it is included and the user agreed.
TEST_P(MicrophoneConsentCases, microphoneFollowsTheConsent)
{
    const ConsentCase& parameters = GetParam();
    m_controller->isMicIncluded = parameters.micIncluded;
    m_controller->startRecording("Ur");
    // Consent is asked only when the microphone is included, and the recorder does not start until
    // the answer arrives.
    if (parameters.granted) {
        ASSERT_EQ(m_consent->asks, 1);
        EXPECT_EQ(m_recorder->starts, 0);
        callFromAnotherThread([&] { m_consent->pending(*parameters.granted); });
        settle();
    } else {
        EXPECT_EQ(m_consent->asks, 0);
    }
    ASSERT_EQ(m_recorder->starts, 1);
    // The recorder records the microphone only when it is included and granted; otherwise it is
    // told false.
    EXPECT_EQ(m_recorder->microphone, parameters.microphoneRecorded);
    callFromAnotherThread([this] { m_recorder->startHandler(std::nullopt); });
    settle();
    EXPECT_TRUE(m_controller->isRecording);
    // A successful start resets the elapsed count to 0.
    EXPECT_EQ(m_controller->recordingElapsedSeconds.get(), 0);
    EXPECT_EQ(m_controller->statusMessage.get(), parameters.status);
    EXPECT_TRUE(m_controller->isPulseRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Consent, MicrophoneConsentCases,
    ::testing::Values(ConsentCase{"granted", true, true, true, "REC (Game + Mic + Cam)"},
                      ConsentCase{"refused", true, false, false, "REC (Game Audio)"},
                      ConsentCase{"notIncluded", false, std::nullopt, false, "REC (Game Audio)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The prompt runs once; later requests get the remembered answer without a prompt.
TEST(RememberedMicrophoneConsent, asksOnceAndRemembersTheAnswer)
{
    int prompts = 0;
    std::function<void(bool)> answerPrompt;
    RememberedMicrophoneConsent consent([&](std::function<void(bool)> answer) {
        ++prompts;
        answerPrompt = std::move(answer);
    });
    std::vector<bool> answers;
    consent.requestAccess([&](bool granted) { answers.push_back(granted); });
    answerPrompt(false);
    consent.requestAccess([&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(prompts, 1);
    // A refusal is remembered like a grant: both requests receive false.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

TEST_F(CreatorStudioController, savedRecordingIsNamedAfterTheTitleAndRevealed)
{
    startRecordingWithoutMicrophone();
    saveRecording(std::nullopt);
    // "Brimmoch Tarvel" gives Brimmoch_Tarvel, then the infix _CreatorRec_, then the wall clock's
    // whole seconds.
    const auto expected = m_folder.path() / "Brimmoch_Tarvel_CreatorRec_1767139200.mp4";
    EXPECT_EQ(m_recorder->stoppedTo, expected);
    EXPECT_EQ(m_controller->statusMessage.get(), "Saved Brimmoch_Tarvel_CreatorRec_1767139200.mp4");
    // The saved movie is revealed exactly once.
    EXPECT_EQ(m_revealer->revealed, std::vector<std::filesystem::path>{expected});

    // A second recording in the same second: the recorder gives it a free name, and the status
    // and the file manager show that one.
    startRecordingWithoutMicrophone();
    // The controller still asks for the same name, but the status and the reveal follow the path
    // the recorder reports back.
    saveRecording(std::nullopt, "Brimmoch_Tarvel_CreatorRec_1767139200-2.mp4");
    EXPECT_EQ(m_recorder->stoppedTo, expected);
    EXPECT_EQ(m_controller->statusMessage.get(),
              "Saved Brimmoch_Tarvel_CreatorRec_1767139200-2.mp4");
    EXPECT_EQ(m_revealer->revealed.back().filename(),
              "Brimmoch_Tarvel_CreatorRec_1767139200-2.mp4");
}

TEST_F(CreatorStudioController, failedSaveIsASaveNoteAndLeavesNoFile)
{
    startRecordingWithoutMicrophone();
    saveRecording(std::string("disk full"));
    // A failed save shows the recorder's message after "Save note: " and reveals nothing.
    EXPECT_EQ(m_controller->statusMessage.get(), "Save note: disk full");
    EXPECT_FALSE(m_controller->isRecording);
    EXPECT_TRUE(m_revealer->revealed.empty());
    // The name is the recorder's to take once the movie is whole: the controller makes no file.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
}

// A main thread held up by slow frames runs the pulse late; the clock still reads the time
// that passed, not the number of ticks that got their turn.
TEST_F(CreatorStudioController, recordingClockShowsSteadyTimeHoweverLateTheTicksRun)
{
    // The clock starts at 1000 s, so each step below is an offset from the recording's start.
    platform::ManualClock clock(platform::Instant{} + 1000s);
    m_controller = makeController(&clock);
    startRecordingWithoutMicrophone();
    // 59.9 s reads "00:59": part-seconds are dropped, not rounded.
    for (const auto& step : std::vector<std::pair<std::chrono::milliseconds, std::string>>{
             {10s, "00:10"}, {59'900ms, "00:59"}, {70s, "01:10"}}) {
        const std::string& text = step.second;
        // The clock jumps in one step, and waitFor lets the pulse catch up however few ticks ran.
        clock.set(platform::Instant{} + 1000s + step.first);
        ASSERT_TRUE(waitFor([&] { return m_controller->formattedRecordingTime() == text; }))
            << m_controller->formattedRecordingTime() << " after " << step.first.count() << " ms";
    }
}

// Quitting the application releases the controller mid-recording: the movie is saved under
// the name the stop button would give it, not thrown away.
TEST_F(CreatorStudioController, goingAwayWhileRecordingSavesTheMovieUnderItsName)
{
    startRecordingWithoutMicrophone();
    // Releasing the controller stops the running recording under the name made from the title
    // given at start.
    m_controller.reset();
    EXPECT_EQ(m_recorder->stoppedTo, m_folder.path() / "Brimmoch_Tarvel_CreatorRec_1767139200.mp4");
    ASSERT_TRUE(m_recorder->stopCompletion);
    // The save completes after the controller is gone, and running the actor must cause no
    // failure.
    callFromAnotherThread(
        [this] { m_recorder->stopCompletion(std::nullopt, m_recorder->stoppedTo); });
    EXPECT_NO_FATAL_FAILURE(m_actor.runUntilIdle());

    // Without a recording nothing is stopped.
    m_recorder->stoppedTo.clear();
    // A controller released with nothing recording asks the recorder to stop nothing.
    makeController(nullptr).reset();
    EXPECT_TRUE(m_recorder->stoppedTo.empty());
}

TEST_F(CreatorStudioController, callbacksAfterTheControllerIsGoneDoNothing)
{
    m_controller->toggleCamera();
    startRecordingWithoutMicrophone();
    m_controller->stopRecording("Ur");
    m_controller.reset();
    // All three kept callbacks fire after the controller is gone, including a null frame.
    callFromAnotherThread([this] {
        m_feed->report(true, "Live Camera Active");
        m_recorder->stopCompletion(std::nullopt, m_recorder->stoppedTo);
        m_feed->frameHandler(nullptr);
    });
    // 600 ms lets queued and timed work run; none of it may reveal a file.
    EXPECT_NO_FATAL_FAILURE(m_actor.runFor(600ms));
    EXPECT_TRUE(m_revealer->revealed.empty());
}

TEST(CreatorStudioControllerFormatting, recordingTimeCountsFourTicksASecond)
{
    // The count is in quarter-second ticks: 3 ticks still read 00:00, 240 read 01:00, and 24000
    // read 100:00, so minutes are not limited to two digits.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "00:00"},   {3, "00:00"},   {4, "00:01"},
        {239, "00:59"}, {240, "01:00"}, {24000, "100:00"}};
    platform::MainActor actor;
    // Nothing is recorded here, so a null revealer and empty folder and clock functions are
    // enough.
    auto controller = Controller::make(
        Controller::Services{.cameraFeed = std::make_shared<FakeCameraFeed>(),
                             .screenRecorder = std::make_shared<FakeScreenRecorder>(),
                             .fileRevealer = nullptr,
                             .microphoneConsent = std::make_shared<FakeConsent>(),
                             .clipsDirectory = {},
                             .wallClockSeconds = {}},
        actor);
    for (const auto& [count, text] : cases) {
        controller->recordingElapsedSeconds = count;
        EXPECT_EQ(controller->formattedRecordingTime(), text) << count;
    }
}

TEST(CreatorStudioControllerClamps, scaleStaysWithinItsBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scale stays within [0.55, 2.2]; NaN falls to the lower bound 0.55.
    const std::vector<std::pair<double, double>> cases{{0.3, 0.55}, {5.0, 2.2},   {1.7, 1.7},
                                                       {2.28, 2.2}, {0.55, 0.55}, {nan, 0.55}};
    for (const auto& [input, expected] : cases) {
        EXPECT_DOUBLE_EQ(Controller::clampScale(input), expected) << input;
    }
}

TEST(CreatorStudioControllerClamps, offsetStaysWithinTheContainer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        glm::dvec2 offset;
        glm::dvec2 container;
        glm::dvec2 expected;
    };
    // In an 800×600 container the offset is held to ±352 by ±252. A 60×60 container still allows
    // ±40, while a 50×50 container leaves (10, 10) alone. NaN goes to the negative bounds.
    const std::vector<Case> cases{
        {{500, -900}, {800, 600}, {352, -252}},    {{10, 10}, {50, 50}, {10, 10}},
        {{-1000, 1000}, {1000, 800}, {-440, 336}}, {{100, -100}, {60, 60}, {40, -40}},
        {{nan, nan}, {800, 600}, {-352, -252}},
    };
    for (const Case& entry : cases) {
        const glm::dvec2 clamped = Controller::clampOffset(entry.offset, entry.container);
        EXPECT_DOUBLE_EQ(clamped.x, entry.expected.x);
        EXPECT_DOUBLE_EQ(clamped.y, entry.expected.y);
    }
}

} // namespace
