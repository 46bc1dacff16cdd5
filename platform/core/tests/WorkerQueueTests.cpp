/*
 * Exercises WorkerQueue. Posted jobs run in order on the queue's own thread, and stop() waits for
 * the running job while either running or dropping the pending ones as PendingJobsOnStop says. A
 * post after stop runs nothing, and a job may release the last owner of its queue. Every wait has
 * a 10 s limit, so a failure ends the test instead of hanging it.
 */
#include "platform/core/WorkerQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(WorkerQueue, RunsJobsInOrderOffTheCallersThread)
{
    WorkerQueue queue("test queue", PendingJobsOnStop::run);
    EXPECT_FALSE(queue.isCurrentThread());
    std::vector<int> order;
    std::promise<bool> onWorker;
    for (int index = 0; index < 5; ++index) {
        queue.post([&order, index] { order.push_back(index); });
    }
    // This job is posted last, so once its answer is ready, jobs 0 to 4 have run, and order is
    // read only after stop.
    queue.post([&] { onWorker.set_value(queue.isCurrentThread()); });
    auto answer = onWorker.get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    queue.stop();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    queue.post([&order] { order.push_back(99); });
    EXPECT_EQ(order.size(), 5u) << "nothing runs once stopped";
}

// The first job blocks on release, so the two later jobs are still pending when stop() begins. For
// dropped, the releaser waits until the token expires, which requires stop() to discard the
// pending jobs while the first one still blocks; then ran stays 0. For run, it releases at once
// and both pending jobs run, giving 2.
TEST(WorkerQueue, StoppingDropsOrRunsThePendingJobsAsAsked)
{
    for (const PendingJobsOnStop pending : {PendingJobsOnStop::dropped, PendingJobsOnStop::run}) {
        SCOPED_TRACE(static_cast<int>(pending));
        int ran = 0;
        std::promise<void> started;
        std::promise<void> release;
        {
            WorkerQueue queue("test queue", pending);
            queue.post([&] {
                started.set_value();
                release.get_future().wait();
            });
            // The pending jobs hold the token, so that its end shows them dropped.
            auto token = std::make_shared<int>();
            const std::weak_ptr<int> watchedToken = token;
            queue.post([&ran, token] { ++ran; });
            // Moving the token here leaves the two jobs as its only holders, so it expires exactly
            // when both are destroyed.
            queue.post([&ran, token = std::move(token)] { ++ran; });
            ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
            // The stop waits for the running job, so another thread lets it go: once the
            // pending jobs are dropped, or at once where they are to run anyway.
            std::thread releaser([&] {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (pending == PendingJobsOnStop::dropped && !watchedToken.expired() &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                release.set_value();
            });
            queue.stop();
            releaser.join();
        }
        EXPECT_EQ(ran, pending == PendingJobsOnStop::run ? 2 : 0);
    }
}

// The job captures the shared_ptr by reference and resets it, so the WorkerQueue is destroyed from
// its own worker thread. The promise set after the reset shows that the job kept running to its
// end.
TEST(WorkerQueue, AJobMayLetItsOwnQueueGo)
{
    auto queue = std::make_shared<WorkerQueue>("test queue", PendingJobsOnStop::run);
    std::promise<void> finished;
    queue->post([&queue, &finished] {
        queue.reset();
        finished.set_value();
    });
    EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

} // namespace
} // namespace platform
