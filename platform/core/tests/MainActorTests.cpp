/*
 * Checks MainActor, a single-threaded run loop over an asio context. Jobs posted from any thread
 * run in order on the thread that owns the actor, delayed jobs wait at least their delay and can
 * be cancelled, and spawned coroutine tasks start on a later turn and end with operation_aborted
 * when cancelled. runUntilIdle runs the queued jobs and returns how many ran. runUntil runs until
 * a condition holds and returns false at its timeout or at a stop. run runs until stop, and a stop
 * made before run is kept.
 */
#include "platform/core/MainActor.h"

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::MainActor;
using platform::TaskHandle;

namespace {

using SteadyTime = std::chrono::steady_clock;

} // namespace

TEST(MainActor, PostedJobsRunInOrderIncludingThoseTheyPost)
{
    MainActor actor;
    std::vector<int> order;
    actor.post([&] {
        order.push_back(1);
        // Posted while the first job runs, so it queues behind 2 and 3 and still runs within the
        // same runUntilIdle call.
        actor.post([&] { order.push_back(4); });
    });
    actor.post([&] { order.push_back(2); });
    actor.post([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    // The count includes the job posted from inside another job.
    EXPECT_EQ(actor.runUntilIdle(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainActor, PostAfterWaitsAtLeastTheDelayAndCanBeCancelled)
{
    MainActor actor;
    const auto start = SteadyTime::now();
    SteadyTime::time_point ranAt{};
    bool cancelledJobRan = false;
    actor.postAfter(40ms, [&] { ranAt = SteadyTime::now(); });
    platform::Cancellation cancellation = actor.postAfter(10ms, [&] { cancelledJobRan = true; });
    // Cancelled before the loop ever runs, so its 10 ms timer never runs the job.
    cancellation.cancel();

    // runUntil waits on the 40 ms timer rather than returning when the queue is empty.
    ASSERT_TRUE(actor.runUntil([&] { return ranAt != SteadyTime::time_point{}; }, 60s));
    EXPECT_GE(ranAt - start, 40ms);
    EXPECT_FALSE(cancelledJobRan);
    cancellation.cancel(); // Cancelling again, after the fact, is harmless.
    // Neither timer leaves anything queued.
    EXPECT_EQ(actor.runUntilIdle(), 0u);
}

TEST(MainActor, CancelledSleepingTaskEndsWithoutRunningOn)
{
    MainActor actor;
    bool sleptThrough = false;
    bool sawAbort = false;
    // A coroutine lambda reaches its captures through the closure, which must outlive it.
    const auto body = [&]() -> asio::awaitable<void> {
        try {
            co_await platform::sleepFor(1h);
            sleptThrough = true;
        } catch (const asio::system_error& error) {
            sawAbort = error.code() == asio::error::operation_aborted;
            // Rethrown so that the task ends through the abort rather than by a normal return.
            throw;
        }
    };
    TaskHandle task = actor.spawn(body());
    EXPECT_FALSE(task.isFinished());
    // Spawning only queues the start; this turn runs the body up to its hour-long sleep.
    actor.runUntilIdle(); // The task starts and sleeps.
    EXPECT_FALSE(task.isFinished());

    task.cancel();
    ASSERT_TRUE(actor.runUntil([&] { return task.isFinished(); }, 60s));
    EXPECT_TRUE(sawAbort);
    EXPECT_FALSE(sleptThrough);
}

TEST(MainActor, TasksStartOnALaterTurnAndFinishAfterSleeping)
{
    MainActor actor;
    std::vector<int> order;
    const auto body = [&]() -> asio::awaitable<void> {
        order.push_back(2);
        co_await platform::sleepFor(5ms);
        order.push_back(3);
    };
    TaskHandle task = actor.spawn(body());
    // Pushed after spawn, yet it comes first, because spawn does not enter the body.
    order.push_back(1);
    ASSERT_TRUE(actor.runUntil([&] { return task.isFinished(); }, 60s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Cancelled before it started: none of its code runs.
    bool started = false;
    const auto neverBody = [&]() -> asio::awaitable<void> {
        started = true;
        co_return;
    };
    TaskHandle never = actor.spawn(neverBody());
    // Cancelling before its first turn still marks the task finished, and the body is never
    // entered.
    never.cancel();
    actor.runUntilIdle();
    EXPECT_FALSE(started);
    EXPECT_TRUE(never.isFinished());
}

TEST(MainActor, JobsPostedFromOtherThreadsRunOnTheActorThread)
{
    MainActor actor;
    constexpr int threadCount = 4;
    constexpr int jobsPerThread = 100;
    int ran = 0;
    bool allOnMainThread = true;
    // Keeps run from returning while the queue is empty and the threads have not posted yet; only
    // the stop at the last job ends it.
    auto keepRunning = asio::make_work_guard(actor.context());

    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&] {
            EXPECT_FALSE(actor.isOnMainThread());
            for (int job = 0; job < jobsPerThread; ++job) {
                actor.post([&] {
                    // ran counts jobs from all four threads; the job that brings it to 4 × 100 =
                    // 400 stops the loop.
                    allOnMainThread = allOnMainThread && actor.isOnMainThread();
                    if (++ran == threadCount * jobsPerThread) {
                        actor.stop();
                    }
                });
            }
        });
    }
    actor.run();
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ran, threadCount * jobsPerThread);
    EXPECT_TRUE(allOnMainThread);
    EXPECT_TRUE(actor.isOnMainThread());
}

TEST(MainActor, TaskCancelledFromAnotherThreadStopsSleeping)
{
    MainActor actor;
    std::atomic<bool> sleeping = false;
    const auto body = [&]() -> asio::awaitable<void> {
        sleeping = true;
        co_await platform::sleepFor(1h);
    };
    TaskHandle task = actor.spawn(body());
    // The handle is copied into the thread, so cancel is called from outside the actor's thread.
    std::thread canceller([&sleeping, task]() mutable {
        while (!sleeping) {
            std::this_thread::yield();
        }
        task.cancel();
    });
    // Finishing long before the hour is up shows that the cancellation ended the sleep.
    EXPECT_TRUE(actor.runUntil([&] { return task.isFinished(); }, 60s));
    canceller.join();
}

TEST(MainActor, StopBeforeRunMakesRunReturnAtOnce)
{
    MainActor actor;
    // A stop made while nothing runs is kept for the next run, which uses it up; the second run
    // then needs a stop of its own.
    actor.stop();
    actor.run(); // Would block forever if the stop were lost.
    bool ran = false;
    actor.post([&] {
        ran = true;
        actor.stop();
    });
    actor.run();
    EXPECT_TRUE(ran);
}

TEST(MainActor, RunUntilLooksAtTheConditionAfterEveryJob)
{
    MainActor actor;
    std::vector<int> ran;
    for (int job = 1; job <= 5; ++job) {
        actor.post([&ran, job] { ran.push_back(job); });
    }
    // The condition is checked between jobs, so jobs 4 and 5 stay queued.
    EXPECT_TRUE(actor.runUntil([&] { return ran.size() == 3; }, 60s));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // A condition that holds already runs nothing.
    EXPECT_TRUE(actor.runUntil([] { return true; }, 60s));
    EXPECT_EQ(ran.size(), 3u);

    // A timer's job counts like any other, and is waited for.
    const auto start = SteadyTime::now();
    bool timerRan = false;
    actor.postAfter(30ms, [&] { timerRan = true; });
    EXPECT_TRUE(actor.runUntil([&] { return timerRan; }, 60s));
    EXPECT_GE(SteadyTime::now() - start, 30ms);
}

TEST(MainActor, RunUntilKeepsLookingWhileIdleForAnotherThreadsChange)
{
    MainActor actor;
    std::atomic<int> looks = 0;
    std::atomic<bool> done = false;
    // Set only once the actor, with no work at all, has looked a few times.
    std::thread other([&] {
        // Waits for three checks, so runUntil must keep checking while it has no jobs at all.
        while (looks < 3) {
            std::this_thread::yield();
        }
        done = true;
    });
    EXPECT_TRUE(actor.runUntil(
        [&] {
            ++looks;
            return done.load();
        },
        60s));
    other.join();
    EXPECT_TRUE(actor.isOnMainThread());
}

TEST(MainActor, RunUntilGivesUpAtTheTimeoutOrAtStop)
{
    MainActor actor;
    const auto never = [] {
        return false;
    };
    const auto start = SteadyTime::now();
    // With nothing queued, runUntil gives up only once the 20 ms are spent.
    EXPECT_FALSE(actor.runUntil(never, 20ms));
    EXPECT_GE(SteadyTime::now() - start, 20ms);

    bool ranAfterStop = false;
    actor.post([&] { actor.stop(); });
    actor.post([&] { ranAfterStop = true; });
    // The stop ends this call after the first job and leaves the second queued.
    EXPECT_FALSE(actor.runUntil(never, 60s));
    EXPECT_FALSE(ranAfterStop);

    // The next call carries on with the queued job.
    EXPECT_TRUE(actor.runUntil([&] { return ranAfterStop; }, 60s));
}
