/*
 * Drives the camera feed with fakes for authorization, capture device and person segmenter, then
 * checks what the feed reports and which frames it composes. Each test builds a FeedFixture, whose
 * feed pushes composed frames into a FrameSink and reports start outcomes through CompletionProbe
 * callbacks. Tests hand frames over with SyntheticCamera::deliver, which runs the feed's frame
 * handler synchronously under the camera's lock. ScriptedSegmenter can hold one frame in
 * segmentation, so settings changes, further frames, starts or destruction can be queued behind
 * it. The last tests use the real V4L2 device and a real portrait with a face-seeded segmenter.
 */
#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "platform/image/PNGCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::image::RGBA8Image;
using platform::vision::CaptureOpenResult;
using platform::vision::GrayscaleImage;
using Mode = TeskFacecamBackgroundModeV1045;

// Upper bound for every wait in this file; once it passes, a test fails rather than hangs.
constexpr auto patience = std::chrono::seconds(60);

const std::string liveCameraText = "Live Camera Active";
const std::string noCameraText = "No front camera detected \u2014 using Studio Preview";
const std::string deniedText = "Camera permission denied \u2014 using Studio Preview";
const std::string restrictedText = "Camera restricted \u2014 using Studio Preview";

// Busy-polls the predicate, yielding between checks, for state that has no condition variable to
// wait on, such as the camera's atomic counters; returns false once patience has run out.
template <class Predicate> bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class FakeAuthorization final : public CameraAuthorization {
public:
    // Held as an int so that rows can store raw status numbers, such as the table's 7, as well as
    // named statuses.
    std::atomic<int> statusValue = static_cast<int>(CameraAuthorizationStatus::authorized);

    CameraAuthorizationStatus status() override
    {
        return static_cast<CameraAuthorizationStatus>(statusValue.load());
    }
    // Only queues the answer; the request stays pending until answer() is called, which lets tests
    // act on the feed before the user has replied.
    void requestAccess(Answer answer) override
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(answer));
    }
    std::size_t pendingCount()
    {
        const std::lock_guard lock(m_mutex);
        return m_pending.size();
    }
    // Answers the oldest request from a thread of its own, as a user's answer may come.
    void answer(bool granted)
    {
        Answer answer;
        {
            const std::lock_guard lock(m_mutex);
            // Must only be called while a request is pending; requests are answered oldest first.
            answer = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
        }
        // The answer runs outside m_mutex, so a feed that calls requestAccess from inside it does
        // not block; join keeps the captured answer and granted alive until it returns.
        std::thread([&] { answer(granted); }).join();
    }

private:
    std::mutex m_mutex;
    std::vector<Answer> m_pending;
};

// A camera whose frames the test hands over itself, on its own thread, as a capture thread
// would.
class SyntheticCamera final : public platform::vision::CaptureDevice {
public:
    // openResult sets what each open() reports; the counters let tests see how often the feed set
    // the device up, started it and stopped it.
    std::atomic<CaptureOpenResult> openResult = CaptureOpenResult::opened;
    std::atomic<int> opens = 0;
    std::atomic<int> starts = 0;
    std::atomic<int> stops = 0;

    CaptureOpenResult open() override
    {
        ++opens;
        return openResult;
    }
    void startStreaming(FrameHandler handler, StreamLostHandler lost) override
    {
        const std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
        m_lost = std::move(lost);
        ++starts;
    }
    // The device giving up, as a capture thread does when reads keep failing.
    void loseStream()
    {
        StreamLostHandler lost;
        {
            const std::lock_guard lock(m_mutex);
            // Clearing the handler first makes deliver() refuse frames from now on; the lost
            // handler is taken out, so it runs at most once.
            m_handler = nullptr;
            lost = std::exchange(m_lost, nullptr);
        }
        // Run outside m_mutex, so the feed may stop or restart streaming from inside the handler
        // without blocking on this camera's lock.
        std::thread([lost = std::move(lost)] {
            if (lost) {
                lost();
            }
        }).join();
    }
    void stopStreaming() override
    {
        const std::lock_guard lock(m_mutex);
        // Counts a stop only while a stream is live, so a second stop, or a stop after loseStream,
        // leaves stops unchanged.
        if (m_handler) {
            m_handler = nullptr;
            ++stops;
        }
    }
    // False when the camera is not streaming.
    bool deliver(RGBA8Image frame)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_handler) {
            return false;
        }
        // The handler runs under m_mutex, so stopStreaming waits until a frame being delivered has
        // been handed over, and once it returns no further frame reaches the feed.
        m_handler(std::move(frame));
        return true;
    }

private:
    std::mutex m_mutex;
    FrameHandler m_handler;
    StreamLostHandler m_lost;
};

// Hands out a fixed mask (or none), and can hold a frame in the middle of its segmentation.
class ScriptedSegmenter final : public platform::vision::PersonSegmenter {
public:
    std::optional<GrayscaleImage> segment(const RGBA8Image&) override
    {
        std::unique_lock lock(m_mutex);
        // The call is counted and announced before blocking, so waitForCalls can tell that a frame
        // has reached segmentation while the gate still holds it there.
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_gateOpen; });
        return m_result;
    }
    void setResult(std::optional<GrayscaleImage> result)
    {
        const std::lock_guard lock(m_mutex);
        m_result = std::move(result);
    }
    // Holds every later segment() call until openGate; a call that has already returned is not
    // affected.
    void closeGate()
    {
        const std::lock_guard lock(m_mutex);
        m_gateOpen = false;
    }
    void openGate()
    {
        const std::lock_guard lock(m_mutex);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    bool waitForCalls(int count)
    {
        std::unique_lock lock(m_mutex);
        // Returns false if fewer than count calls have arrived within patience.
        return m_changed.wait_for(lock, patience, [&] { return m_calls >= count; });
    }
    int calls()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<GrayscaleImage> m_result;
    bool m_gateOpen = true;
    int m_calls = 0;
};

// Collects every frame the feed hands over, in arrival order, for tests to wait on and inspect by
// index.
struct FrameSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<RGBA8Image> frames;

    TeskCreatorCameraFeedV1045::FrameCallback callback()
    {
        return [this](RGBA8Image frame) {
            const std::lock_guard lock(mutex);
            frames.push_back(std::move(frame));
            arrived.notify_all();
        };
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, patience, [&] { return frames.size() >= count; });
    }
    RGBA8Image frame(std::size_t index)
    {
        const std::lock_guard lock(mutex);
        // Returns a copy; at() throws if that frame has not arrived yet.
        return frames.at(index);
    }
};

// Keeps the last report and the thread it came from, so a test can tell a completion run inside
// start() on the caller's thread from one run on the feed's queue.
struct CompletionProbe {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    bool ok = false;
    std::string message;
    std::thread::id thread;

    TeskCreatorCameraFeedV1045::StartCompletion callback()
    {
        // Notified under the lock: a waiter may destroy the probe as soon as it wakes.
        return [this](bool reportedOk, const std::string& reportedMessage) {
            const std::lock_guard lock(mutex);
            ++calls;
            ok = reportedOk;
            message = reportedMessage;
            thread = std::this_thread::get_id();
            called.notify_all();
        };
    }
    bool wait()
    {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, patience, [&] { return calls > 0; });
    }
    int callCount()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

struct FeedFixture {
    std::shared_ptr<FakeAuthorization> authorization = std::make_shared<FakeAuthorization>();
    std::shared_ptr<SyntheticCamera> camera = std::make_shared<SyntheticCamera>();
    std::shared_ptr<ScriptedSegmenter> segmenter = std::make_shared<ScriptedSegmenter>();
    FrameSink sink;
    // Declared after sink, so the feed is destroyed before the sink that its frame callback writes
    // into.
    std::shared_ptr<TeskCreatorCameraFeedV1045> feed =
        TeskCreatorCameraFeedV1045::create({authorization, camera, segmenter});

    // The frame callback is registered before any start, so no composed frame can be missed.
    FeedFixture() { feed->setOnFrameReady(sink.callback()); }

    void startAndExpectLive()
    {
        CompletionProbe probe;
        feed->start(probe.callback());
        // Blocks until the feed reports, so later steps run only once the camera is live.
        ASSERT_TRUE(probe.wait());
        ASSERT_TRUE(probe.ok) << probe.message;
    }
};

// Red is the column, green the row and blue the frame's number, so a delivered pixel tells
// where it came from.
RGBA8Image numberedFrame(std::uint32_t width, std::uint32_t height, std::uint8_t number)
{
    // Four bytes per pixel in RGBA order; alpha starts opaque, so any transparency in the output
    // comes from the feed.
    RGBA8Image frame{width, height, std::vector<std::uint8_t>(width * height * 4)};
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            std::uint8_t* pixel = &frame.pixels[(row * width + column) * 4];
            // Scales the column to 0..255: in an 8-wide frame column 7 gives 7 * 255 / 7 = 255 and
            // column 3 gives 765 / 7 = 109, so mirrored columns can be told apart.
            pixel[0] = static_cast<std::uint8_t>(column * 255 / (width - 1));
            pixel[1] = static_cast<std::uint8_t>(row * 255 / (height - 1));
            pixel[2] = number;
            pixel[3] = 255;
        }
    }
    return frame;
}

const std::uint8_t* feedPixelAt(const RGBA8Image& image, std::uint32_t column, std::uint32_t row)
{
    // Offset of the pixel's first byte: column 7, row 0 of an 8-wide image starts at (0 * 8 + 7) *
    // 4 = 28.
    return &image.pixels[(row * image.width + column) * 4];
}

// The person on the left half of what the camera sees, as a mask of its own small size.
const GrayscaleImage leftHalfPerson{2, 1, {255, 0}};

int facecamQueueThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps only the first 15 characters of a thread's name in comm, so the queue's name
        // is cut to match before comparing.
        count += name == std::string("com.tallowick.creator.facecam").substr(0, 15) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(TeskCreatorCameraFeedV1045, FollowsTheAuthorizationTableRowByRow)
{
    struct Row {
        int status;
        std::optional<bool> userAnswer;
        bool ok;
        std::string message;
    };
    // Status 0 makes the feed ask the user and follow the answer; status 3 starts at once; 1, 2
    // and 7 are refused as restricted without asking.
    const std::vector<Row> rows{
        {0, true, true, liveCameraText},          {0, false, false, deniedText},
        {3, std::nullopt, true, liveCameraText},  {1, std::nullopt, false, restrictedText},
        {2, std::nullopt, false, restrictedText}, {7, std::nullopt, false, restrictedText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("status " + std::to_string(row.status) + ", answer " +
                     (row.userAnswer ? std::to_string(*row.userAnswer) : "none"));
        FeedFixture fixture;
        fixture.authorization->statusValue = row.status;
        CompletionProbe probe;
        fixture.feed->start(probe.callback());
        // A refusal that needs no user answer must complete inside start() itself, before start()
        // returns.
        const bool refusedAtOnce = !row.ok && !row.userAnswer;
        if (refusedAtOnce) {
            ASSERT_EQ(probe.callCount(), 1) << "refused at once, on the calling thread";
            EXPECT_EQ(probe.thread, std::this_thread::get_id());
        }
        if (row.userAnswer) {
            // While the question is pending, the start must not have completed.
            ASSERT_EQ(fixture.authorization->pendingCount(), 1u) << "the user is asked";
            EXPECT_EQ(probe.callCount(), 0);
            fixture.authorization->answer(*row.userAnswer);
        }
        ASSERT_TRUE(probe.wait());
        EXPECT_EQ(probe.ok, row.ok);
        EXPECT_EQ(probe.message, row.message);
        // The camera streams only after a successful row, and then once.
        EXPECT_EQ(fixture.camera->starts, row.ok ? 1 : 0);
        if (row.ok) {
            // A live start completes on the feed's own queue, not on the caller's thread.
            EXPECT_NE(probe.thread, std::this_thread::get_id())
                << "the capture starts on the queue";
        }
    }
}

TEST(TeskCreatorCameraFeedV1045, AFailedSetUpIsReportedAndTriedAgainOnTheNextStart)
{
    // noDevice and failed both read as no camera; permissionDenied reads as restricted.
    const std::vector<std::pair<CaptureOpenResult, std::string>> failures{
        {CaptureOpenResult::noDevice, noCameraText},
        {CaptureOpenResult::failed, noCameraText},
        {CaptureOpenResult::permissionDenied, restrictedText},
    };
    for (const auto& [failure, message] : failures) {
        SCOPED_TRACE(message);
        FeedFixture fixture;
        fixture.camera->openResult = failure;
        // Two failed starts in a row: each one opens the device anew, so opens counts up with the
        // attempts.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            CompletionProbe probe;
            fixture.feed->start(probe.callback());
            ASSERT_TRUE(probe.wait());
            EXPECT_FALSE(probe.ok);
            EXPECT_EQ(probe.message, message);
            EXPECT_EQ(fixture.camera->opens, attempt);
        }
        fixture.camera->openResult = CaptureOpenResult::opened;
        fixture.startAndExpectLive();
        // The third open succeeds; the failed attempts never started streaming.
        EXPECT_EQ(fixture.camera->opens, 3);
        EXPECT_EQ(fixture.camera->starts, 1);
    }
}

TEST(TeskCreatorCameraFeedV1045, StartsAndStopsWithOneSetUp)
{
    FeedFixture fixture;
    fixture.startAndExpectLive();
    fixture.startAndExpectLive();
    EXPECT_EQ(fixture.camera->opens, 1);
    EXPECT_EQ(fixture.camera->starts, 1) << "a start while running only reports success";

    fixture.feed->stop();
    // stop() acts asynchronously, so the test polls for the camera's stop count.
    ASSERT_TRUE(eventually([&] { return fixture.camera->stops == 1; }));
    EXPECT_FALSE(fixture.camera->deliver(numberedFrame(8, 6, 1))) << "no frames after a stop";

    fixture.startAndExpectLive();
    EXPECT_EQ(fixture.camera->opens, 1) << "a restart keeps the set-up";
    EXPECT_EQ(fixture.camera->starts, 2);

    fixture.feed->stop();
    fixture.feed->stop();
    // The start after both stops is queued behind them, so its answer means they are done.
    fixture.startAndExpectLive();
    EXPECT_EQ(fixture.camera->stops, 2) << "a stop while stopped does nothing";
    EXPECT_EQ(fixture.camera->starts, 3);
}

// A camera unplugged while streaming is reported, and the next start sets it up again rather
// than reporting a running session that delivers nothing.
TEST(TeskCreatorCameraFeedV1045, ACameraThatStopsIsReportedAndOpenedAfreshOnTheNextStart)
{
    FeedFixture fixture;
    CompletionProbe lost;
    fixture.feed->setOnCameraLost(lost.callback());
    fixture.startAndExpectLive();
    // The feed reports the loss through the onCameraLost callback, which takes the same
    // ok-and-message signature as a start completion.
    fixture.camera->loseStream();
    ASSERT_TRUE(lost.wait());
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.message, "Camera stopped \u2014 using Studio Preview");

    fixture.startAndExpectLive();
    // The next start opens the device again instead of treating the old session as still running.
    EXPECT_EQ(fixture.camera->opens, 2);
    EXPECT_EQ(fixture.camera->starts, 2);
    EXPECT_TRUE(fixture.camera->deliver(numberedFrame(8, 6, 1)));
    ASSERT_TRUE(fixture.sink.waitFor(1));
    // The loss is reported only once; the successful restart does not report it again.
    EXPECT_EQ(lost.callCount(), 1);
}

TEST(TeskCreatorCameraFeedV1045, APermissionArrivingTooLateStartsNothing)
{
    for (const bool feedGone : {false, true}) {
        SCOPED_TRACE(feedGone ? "after the feed is gone" : "after the camera was switched off");
        FeedFixture fixture;
        // With this status the feed asks the user, so start() leaves a request pending instead of
        // opening the camera.
        fixture.authorization->statusValue =
            static_cast<int>(CameraAuthorizationStatus::notDetermined);
        CompletionProbe lateProbe;
        fixture.feed->start(lateProbe.callback());
        if (feedGone) {
            // Releases the fixture's reference to the feed while the request is still pending.
            fixture.feed.reset();
        } else {
            fixture.feed->stop();
        }
        // The user's yes arrives only now, after the feed has been stopped or released.
        fixture.authorization->answer(true);
        if (!feedGone) {
            fixture.authorization->statusValue =
                static_cast<int>(CameraAuthorizationStatus::authorized);
            // Anything the late answer had queued would run before this start.
            fixture.startAndExpectLive();
        }
        EXPECT_EQ(lateProbe.callCount(), 0);
        // Only the fresh start in the stopped case opens and starts the device; the late answer
        // opens nothing in either case.
        EXPECT_EQ(fixture.camera->opens, feedGone ? 0 : 1);
        EXPECT_EQ(fixture.camera->starts, feedGone ? 0 : 1);
    }
}

TEST(TeskCreatorCameraFeedV1045, DestroyingTheFeedStopsTheCaptureAndJoinsItsWorker)
{
    const int threadsBefore = facecamQueueThreads();
    FeedFixture fixture;
    // Creating the feed adds one thread carrying the queue's name.
    EXPECT_EQ(facecamQueueThreads(), threadsBefore + 1);
    fixture.startAndExpectLive();

    fixture.segmenter->closeGate();
    ASSERT_TRUE(fixture.camera->deliver(numberedFrame(8, 6, 1)));
    // The worker is now blocked inside segment() with frame 1, so anything queued after it has to
    // wait.
    ASSERT_TRUE(fixture.segmenter->waitForCalls(1));
    CompletionProbe queuedBehindTheFrame;
    // The queued start holds the token; dropping the start lets go of it.
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> watchedToken = token;
    // This start is queued behind the held frame, and it cannot run until segmentation finishes.
    fixture.feed->start([token = std::move(token), report = queuedBehindTheFrame.callback()](
                            bool ok, const std::string& message) { report(ok, message); });

    std::atomic<bool> destroyed = false;
    std::thread destroyer([&] {
        // Destruction runs on its own thread because it waits for the held frame, which only this
        // thread can release.
        fixture.feed.reset();
        destroyed = true;
    });
    // The token expiring shows that the queued start was discarded while the feed was still being
    // torn down.
    ASSERT_TRUE(eventually([&] { return watchedToken.expired(); }));
    EXPECT_FALSE(destroyed) << "the frame being composed is waited for";
    fixture.segmenter->openGate();
    destroyer.join();

    // Destruction stopped streaming once, and no queue thread is left afterwards.
    EXPECT_EQ(fixture.camera->stops, 1);
    EXPECT_FALSE(fixture.camera->deliver(numberedFrame(8, 6, 2)));
    EXPECT_EQ(queuedBehindTheFrame.callCount(), 0) << "queued work is dropped";
    EXPECT_EQ(facecamQueueThreads(), threadsBefore);
}

TEST(TeskCreatorCameraFeedV1045, FramesArrivingWhileOneIsComposedReplaceEachOther)
{
    FeedFixture fixture;
    fixture.segmenter->setResult(leftHalfPerson);
    fixture.startAndExpectLive();

    fixture.segmenter->closeGate();
    ASSERT_TRUE(fixture.camera->deliver(numberedFrame(8, 6, 1)));
    ASSERT_TRUE(fixture.segmenter->waitForCalls(1));
    // Frame 1 is held in segmentation; frames 2, 3 and 4 arrive meanwhile, and each one replaces
    // the frame already waiting.
    for (const std::uint8_t late : {2, 3, 4}) {
        ASSERT_TRUE(fixture.camera->deliver(numberedFrame(8, 6, late)));
    }
    fixture.segmenter->openGate();
    // Two outputs: the held frame 1, then only the last frame that was waiting.
    ASSERT_TRUE(fixture.sink.waitFor(2));
    ASSERT_TRUE(fixture.camera->deliver(numberedFrame(8, 6, 5)));
    ASSERT_TRUE(fixture.sink.waitFor(3));

    std::vector<int> delivered;
    for (std::size_t index = 0; index < 3; ++index) {
        // Blue holds the frame number, so it identifies which camera frame each output came from.
        delivered.push_back(feedPixelAt(fixture.sink.frame(index), 7, 0)[2]);
    }
    EXPECT_EQ(delivered, (std::vector<int>{1, 4, 5})) << "only the newest waiting frame is kept";
    // Three segmentations: frames 2 and 3 were dropped without being segmented.
    EXPECT_EQ(fixture.segmenter->calls(), 3);
}

// Whatever shape a frame and the segmentation's mask take (a driver's odd size, a single
// row or column, a mask of another size or none at all, or a frame whose pixels do not fill
// it), each mode hands over a whole frame of the camera's size, or drops the broken frame.
TEST(TeskCreatorCameraFeedV1045, ComposesFramesAndMasksOfAnySize)
{
    FeedFixture fixture;
    fixture.startAndExpectLive();
    const auto plainFrame = [](std::uint32_t width, std::uint32_t height) {
        // The byte count is computed in std::size_t, so width times height times four is not done
        // in 32-bit arithmetic.
        return RGBA8Image{width, height,
                          std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
    };
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> frameSizes = {
        {1, 1}, {1, 9}, {9, 1}, {3, 5}, {641, 3}};
    // No mask, a single pixel, an empty mask, one whose 3 bytes fall short of its 4 × 4 size, and
    // one far larger than any frame.
    const std::vector<std::optional<GrayscaleImage>> masks = {
        std::nullopt,
        GrayscaleImage{1, 1, {255}},
        GrayscaleImage{0, 0, {}},
        GrayscaleImage{4, 4, {1, 2, 3}},
        GrayscaleImage{1283, 11, std::vector<std::uint8_t>(1283 * 11, 128)},
    };
    std::size_t delivered = 0;
    // Every mode with both mirrorings, all five masks and all five frame sizes; each combination
    // expects one output.
    for (const Mode mode : allFacecamBackgroundModes) {
        for (const FacecamMirroring mirroring :
             {FacecamMirroring::mirrored, FacecamMirroring::unmirrored}) {
            fixture.feed->updateSettings(mode, mirroring);
            for (const auto& mask : masks) {
                fixture.segmenter->setResult(mask);
                for (const auto& [width, height] : frameSizes) {
                    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
                    // A frame whose pixels fall short of its size is dropped; the next one
                    // still comes through.
                    RGBA8Image broken = plainFrame(width, height);
                    broken.pixels.pop_back();
                    ASSERT_TRUE(fixture.camera->deliver(std::move(broken)));
                    ASSERT_TRUE(fixture.camera->deliver(plainFrame(width, height)));
                    // Each broken-and-good pair of deliveries is expected to add exactly one
                    // output, the good frame's.
                    ASSERT_TRUE(fixture.sink.waitFor(++delivered));
                    const RGBA8Image frame = fixture.sink.frame(delivered - 1);
                    // The output must have a consistent pixel buffer and the camera frame's size,
                    // whatever mask was used.
                    EXPECT_TRUE(frame.isValid());
                    EXPECT_EQ(frame.width, width);
                    EXPECT_EQ(frame.height, height);
                }
            }
        }
    }
}

TEST(TeskCreatorCameraFeedV1045, SettingsTakeEffectFromTheNextFrame)
{
    FeedFixture fixture;
    fixture.segmenter->setResult(leftHalfPerson);
    // Starts in cutout, unmirrored, with the left-half mask.
    fixture.feed->updateSettings(Mode::cutoutNoBackground, FacecamMirroring::unmirrored);
    fixture.startAndExpectLive();

    fixture.segmenter->closeGate();
    const RGBA8Image camera = numberedFrame(8, 6, 1);
    ASSERT_TRUE(fixture.camera->deliver(camera));
    ASSERT_TRUE(fixture.segmenter->waitForCalls(1));
    // Changed while frame 1 is held in segmentation; the second delivery is composed with the new
    // settings.
    fixture.feed->updateSettings(Mode::fullCamera, FacecamMirroring::mirrored);
    ASSERT_TRUE(fixture.camera->deliver(camera));
    fixture.segmenter->openGate();
    ASSERT_TRUE(fixture.sink.waitFor(2));

    const RGBA8Image inProgress = fixture.sink.frame(0);
    EXPECT_EQ(feedPixelAt(inProgress, 0, 0)[3], 255) << "the frame in progress keeps its values";
    // Column 7 lies in the mask's right half, so cutout leaves it transparent, while column 0
    // keeps the camera's unmirrored red.
    EXPECT_EQ(feedPixelAt(inProgress, 7, 0)[3], 0);
    EXPECT_EQ(feedPixelAt(inProgress, 0, 0)[0], feedPixelAt(camera, 0, 0)[0]);

    const RGBA8Image next = fixture.sink.frame(1);
    EXPECT_EQ(fixture.segmenter->calls(), 1) << "full camera segments nothing";
    EXPECT_EQ(feedPixelAt(next, 7, 0)[3], 255);
    // Mirrored: in an 8-wide frame, output column 0 takes the camera's column 7 and column 7 takes
    // column 0.
    EXPECT_EQ(feedPixelAt(next, 0, 3)[0], feedPixelAt(camera, 7, 3)[0]) << "mirrored from then on";
}

TEST(TeskCreatorCameraFeedV1045, ComposesEachModeFromTheUnmirroredSegmentation)
{
    const std::uint32_t width = 64;
    const std::uint32_t height = 48;
    const RGBA8Image camera = numberedFrame(width, height, 9);
    // Reference pictures are made with the same library calls that the output is compared against.
    const RGBA8Image mirroredCamera = platform::vision::mirroredLeftToRight(camera);
    const RGBA8Image blurred = platform::vision::gaussianBlurred(camera, facecamBlurSigma);

    struct Case {
        Mode mode;
        FacecamMirroring mirroring;
        int segmentations;
    };
    // Full camera needs no segmentation; each of the two masked modes segments once.
    for (const Case& test : {Case{Mode::fullCamera, FacecamMirroring::mirrored, 0},
                             Case{Mode::cutoutNoBackground, FacecamMirroring::mirrored, 1},
                             Case{Mode::studioBlur, FacecamMirroring::unmirrored, 1}}) {
        SCOPED_TRACE(std::string(rawValue(test.mode)));
        FeedFixture fixture;
        fixture.segmenter->setResult(leftHalfPerson);
        fixture.feed->updateSettings(test.mode, test.mirroring);
        fixture.startAndExpectLive();
        ASSERT_TRUE(fixture.camera->deliver(camera));
        ASSERT_TRUE(fixture.sink.waitFor(1));
        const RGBA8Image frame = fixture.sink.frame(0);
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        EXPECT_EQ(fixture.segmenter->calls(), test.segmentations);

        // Columns well inside each half, away from the stretched mask's soft middle.
        for (std::uint32_t row = 0; row < height; row += 7) {
            const std::uint32_t left = 3;
            // In a 64-wide frame left is column 3 and right is column 60, each well inside its
            // half.
            const std::uint32_t right = width - 4;
            switch (test.mode) {
            case Mode::fullCamera:
                // Mirrored full camera: output column 0 holds the camera's last column.
                EXPECT_EQ(feedPixelAt(frame, 0, row)[0], feedPixelAt(camera, width - 1, row)[0]);
                EXPECT_EQ(feedPixelAt(frame, right, row)[3], 255);
                break;
            case Mode::cutoutNoBackground:
                // The person stood on the camera's left, so on the mirrored picture's right.
                EXPECT_EQ(feedPixelAt(frame, left, row)[3], 0);
                EXPECT_EQ(feedPixelAt(frame, right, row)[3], 255);
                EXPECT_EQ(feedPixelAt(frame, right, row)[0],
                          feedPixelAt(mirroredCamera, right, row)[0]);
                break;
            case Mode::studioBlur:
                EXPECT_EQ(feedPixelAt(frame, left, row)[0], feedPixelAt(camera, left, row)[0]);
                // Unmirrored blur keeps the person, who is on the left, sharp and shows the
                // blurred camera frame on the right.
                EXPECT_EQ(feedPixelAt(frame, right, row)[0], feedPixelAt(blurred, right, row)[0]);
                EXPECT_EQ(feedPixelAt(frame, right, row)[3], 255) << "blur mode is opaque";
                break;
            }
        }
    }
}

TEST(TeskCreatorCameraFeedV1045, AFailedSegmentationNeverShowsTheRoom)
{
    const RGBA8Image camera = numberedFrame(32, 24, 3);
    const RGBA8Image blurred = platform::vision::gaussianBlurred(camera, facecamBlurSigma);
    for (const Mode mode : {Mode::cutoutNoBackground, Mode::studioBlur}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        FeedFixture fixture;
        fixture.feed->updateSettings(mode, FacecamMirroring::unmirrored);
        fixture.startAndExpectLive();

        // Before any good mask (none, or one without pixels) the whole room stays hidden.
        fixture.segmenter->setResult(std::nullopt);
        ASSERT_TRUE(fixture.camera->deliver(camera));
        ASSERT_TRUE(fixture.sink.waitFor(1));
        // A mask without pixels counts as a failure, just as no mask does.
        fixture.segmenter->setResult(GrayscaleImage{0, 5, {}});
        ASSERT_TRUE(fixture.camera->deliver(camera));
        ASSERT_TRUE(fixture.sink.waitFor(2));
        for (std::size_t index = 0; index < 2; ++index) {
            const RGBA8Image hidden = fixture.sink.frame(index);
            if (mode == Mode::cutoutNoBackground) {
                // (2, 2) and (29, 20) lie near opposite corners of the 32 × 24 frame, so both
                // halves must be hidden, not just one.
                EXPECT_EQ(feedPixelAt(hidden, 2, 2)[3], 0);
                EXPECT_EQ(feedPixelAt(hidden, 29, 20)[3], 0);
            } else {
                EXPECT_EQ(feedPixelAt(hidden, 2, 2)[0], feedPixelAt(blurred, 2, 2)[0]);
                EXPECT_EQ(feedPixelAt(hidden, 29, 20)[0], feedPixelAt(blurred, 29, 20)[0]);
            }
        }

        // After a good mask, a failed frame keeps it.
        fixture.segmenter->setResult(leftHalfPerson);
        ASSERT_TRUE(fixture.camera->deliver(camera));
        ASSERT_TRUE(fixture.sink.waitFor(3));
        fixture.segmenter->setResult(std::nullopt);
        ASSERT_TRUE(fixture.camera->deliver(camera));
        ASSERT_TRUE(fixture.sink.waitFor(4));
        // The failed frame reuses the last good mask, so its output equals the previous output
        // pixel for pixel.
        EXPECT_EQ(fixture.sink.frame(3), fixture.sink.frame(2));
        // Unmirrored, (2, 2) lies in the mask's left half, the person's, and shows the camera's
        // own red.
        EXPECT_EQ(feedPixelAt(fixture.sink.frame(3), 2, 2)[0], feedPixelAt(camera, 2, 2)[0]);
    }
}

TEST(TeskCreatorCameraFeedV1045, TheV4L2CameraReportsThatThereIsNone)
{
    TemporaryFolder folder;
    const std::filesystem::path missing = folder.path() / "video0";
    const std::filesystem::path notACamera = folder.path() / "video1";
    std::ofstream(notACamera) << "not a device";
    {
        // The environment variable points the device choice at a path that does not exist.
        const ScopedEnvironment override(platform::vision::cameraDeviceEnvironmentVariable,
                                         missing.c_str());
        EXPECT_EQ(platform::vision::chosenCameraDevice(), missing);
        EXPECT_EQ(platform::vision::cameraAccess(), platform::vision::CameraAccess::noDevice);

        const auto authorization = std::make_shared<FakeAuthorization>();
        const auto feed = TeskCreatorCameraFeedV1045::create(
            {authorization, std::make_shared<platform::vision::V4L2CaptureDevice>(),
             std::make_shared<ScriptedSegmenter>()});
        CompletionProbe probe;
        feed->start(probe.callback());
        ASSERT_TRUE(probe.wait());
        EXPECT_FALSE(probe.ok);
        EXPECT_EQ(probe.message, noCameraText);
    }
    // A regular file is not a capture device, so opening it also reports noDevice.
    platform::vision::V4L2CaptureDevice fileDevice(notACamera);
    EXPECT_EQ(fileDevice.open(), CaptureOpenResult::noDevice);
    EXPECT_EQ(platform::vision::cameraAccess(notACamera), platform::vision::CameraAccess::noDevice);
}

namespace {

// The portrait of an astronaut from the scikit-image data of the python3-skimage package.
const std::filesystem::path portraitFile =
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// Her outline traced by hand on the 512 × 512 portrait: hair, face, neck ring and suit down to
// the bottom edge; the flag, the model shuttle and the helmet she holds in front of her are
// left out.
const std::vector<std::pair<double, double>> handDrawnOutline{
    {222, 14},  {262, 20},  {290, 40},  {300, 70},  {298, 105}, {285, 125}, {280, 150},
    {300, 180}, {305, 230}, {300, 265}, {330, 285}, {352, 300}, {360, 330}, {362, 345},
    {330, 350}, {300, 370}, {285, 400}, {278, 440}, {276, 511}, {22, 511},  {20, 470},
    {22, 400},  {25, 330},  {40, 280},  {70, 245},  {110, 215}, {115, 190}, {125, 165},
    {150, 150}, {160, 125}, {155, 95},  {152, 60},  {165, 35},  {190, 18},
};

// Even-odd test: each outline edge that spans height y and crosses it to the right of x flips the
// result, so an odd number of crossings means inside.
bool insideOutline(double x, double y)
{
    bool inside = false;
    for (std::size_t index = 0, previous = handDrawnOutline.size() - 1;
         index < handDrawnOutline.size(); previous = index++) {
        const auto [x1, y1] = handDrawnOutline[index];
        const auto [x2, y2] = handDrawnOutline[previous];
        // The first condition ensures y1 != y2, so the division never meets a horizontal edge.
        if ((y1 > y) != (y2 > y) && x < (x2 - x1) * (y - y1) / (y2 - y1) + x1) {
            inside = !inside;
        }
    }
    return inside;
}

// Share of the rectangle's pixels whose alpha is above 127, the same threshold the overlap count
// uses.
double coveredShare(const RGBA8Image& frame, int left, int top, int width, int height)
{
    int covered = 0;
    for (int row = top; row < top + height; ++row) {
        for (int column = left; column < left + width; ++column) {
            covered += feedPixelAt(frame, column, row)[3] > 127 ? 1 : 0;
        }
    }
    return double(covered) / (width * height);
}

} // namespace

TEST(TeskCreatorCameraFeedV1045, CutsARealPortraitOutOfItsRoom)
{
    const auto portrait = platform::image::readPNG(portraitFile);
    ASSERT_TRUE(portrait) << "the portrait comes with python3-skimage: " << portraitFile;
    ASSERT_EQ(portrait->width, 512u);
    ASSERT_EQ(portrait->height, 512u);

    FeedFixture fixture;
    const auto segmenter = std::make_shared<platform::vision::FaceSeededPersonSegmenter>();
    // Replaces the fixture's feed with one that uses the real segmenter; the new feed needs its
    // frame callback set again.
    fixture.feed =
        TeskCreatorCameraFeedV1045::create({fixture.authorization, fixture.camera, segmenter});
    fixture.feed->setOnFrameReady(fixture.sink.callback());
    fixture.startAndExpectLive();
    // Frames after the first re-use the colour models, so the check looks at a later one.
    constexpr std::size_t frameCount = 4;
    // Each output is awaited before the next delivery, so no portrait frame is replaced while it
    // waits.
    for (std::size_t index = 1; index <= frameCount; ++index) {
        ASSERT_TRUE(fixture.camera->deliver(*portrait));
        ASSERT_TRUE(fixture.sink.waitFor(index));
    }
    const RGBA8Image frame = fixture.sink.frame(frameCount - 1);
    const auto face = segmenter->lastFace();
    ASSERT_TRUE(face) << "the face detector finds her face";
    // Checks that the detected face lies inside the hand-drawn outline.
    EXPECT_TRUE(insideOutline(face->x + face->width / 2.0, face->y + face->height / 2.0));

    // The feed mirrors by default: the face box, found on the unmirrored picture, turns over.
    const int mirroredFaceLeft = 512 - face->x - face->width;
    EXPECT_GT(coveredShare(frame, mirroredFaceLeft, face->y, face->width, face->height), 0.97)
        << "the face is kept";
    // The torso box starts one face height below the face and runs to 8 pixels above the bottom
    // edge.
    const int torsoTop = face->y + 2 * face->height;
    EXPECT_GT(coveredShare(frame, mirroredFaceLeft, torsoTop, face->width, 512 - torsoTop - 8),
              0.97)
        << "the torso below the face is kept";
    // 40 × 40 squares at the left and right top corners; 472 + 40 = 512.
    for (const auto& [left, top] : {std::pair{0, 0}, {472, 0}}) {
        EXPECT_LT(coveredShare(frame, left, top, 40, 40), 0.01) << "the top corners are room";
    }

    // Intersection and union of the kept pixels and the outlined pixels, whose ratio must exceed
    // 0.85.
    int intersection = 0;
    int combined = 0;
    for (int row = 0; row < 512; ++row) {
        for (int column = 0; column < 512; ++column) {
            // The output is mirrored and the outline was drawn on the unmirrored picture, so
            // outline column c is compared with output column 511 - c.
            const bool person = feedPixelAt(frame, 511 - column, row)[3] > 127;
            const bool outlined = insideOutline(column + 0.5, row + 0.5);
            intersection += person && outlined ? 1 : 0;
            combined += person || outlined ? 1 : 0;
        }
    }
    // Measured at 0.91 against this outline when it was drawn.
    EXPECT_GT(double(intersection) / combined, 0.85);
}
