#include "platform/core/MainActor.h"

#include <asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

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
        actor.post([&] { order.push_back(4); });
    });
    actor.post([&] { order.push_back(2); });
    actor.post([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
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
    cancellation.cancel();

    actor.runFor(5s); // Returns once the timers are done.
    ASSERT_NE(ranAt, SteadyTime::time_point{});
    EXPECT_GE(ranAt - start, 40ms);
    EXPECT_FALSE(cancelledJobRan);
    cancellation.cancel(); // Cancelling again, after the fact, is harmless.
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
            co_await platform::sleepFor(10s);
            sleptThrough = true;
        } catch (const asio::system_error& error) {
            sawAbort = error.code() == asio::error::operation_aborted;
            throw;
        }
    };
    TaskHandle task = actor.spawn(body());
    EXPECT_FALSE(task.isFinished());
    actor.runUntilIdle(); // The task starts and sleeps.
    EXPECT_FALSE(task.isFinished());

    const auto start = SteadyTime::now();
    task.cancel();
    actor.runFor(5s);
    EXPECT_LT(SteadyTime::now() - start, 5s);
    EXPECT_TRUE(task.isFinished());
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
    order.push_back(1);
    actor.runFor(5s);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(task.isFinished());

    // Cancelled before it started: none of its code runs.
    bool started = false;
    const auto neverBody = [&]() -> asio::awaitable<void> {
        started = true;
        co_return;
    };
    TaskHandle never = actor.spawn(neverBody());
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
    auto keepRunning = asio::make_work_guard(actor.context());

    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&] {
            EXPECT_FALSE(actor.isOnMainThread());
            for (int job = 0; job < jobsPerThread; ++job) {
                actor.post([&] {
                    allOnMainThread = allOnMainThread && actor.isOnMainThread();
                    if (++ran == threadCount * jobsPerThread)
                        actor.stop();
                });
            }
        });
    }
    actor.run();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ran, threadCount * jobsPerThread);
    EXPECT_TRUE(allOnMainThread);
    EXPECT_TRUE(actor.isOnMainThread());
}

TEST(MainActor, TaskCancelledFromAnotherThreadStopsSleeping)
{
    MainActor actor;
    const auto body = []() -> asio::awaitable<void> {
        co_await platform::sleepFor(10s);
    };
    TaskHandle task = actor.spawn(body());
    std::thread canceller([task]() mutable {
        std::this_thread::sleep_for(20ms);
        task.cancel();
    });
    const auto start = SteadyTime::now();
    actor.runFor(5s);
    canceller.join();
    EXPECT_LT(SteadyTime::now() - start, 5s);
    EXPECT_TRUE(task.isFinished());
}

TEST(MainActor, StopBeforeRunMakesRunReturnAtOnce)
{
    MainActor actor;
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
