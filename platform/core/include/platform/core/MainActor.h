#pragma once

// The main actor: one Asio io_context run on the main thread. Interface state, frame jobs,
// session loops and telemetry live on it; other threads hop onto it with post(). Tasks are
// C++20 coroutines (asio::awaitable) cancelled through Asio cancellation slots.
//
// Asio is declared, not included: most users only post jobs. Units that write coroutines include
// <asio/awaitable.hpp>, those that use the context include <asio/io_context.hpp>.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace asio {
class any_io_executor;
class io_context;
template <typename T, typename Executor> class awaitable;
} // namespace asio

namespace platform {

// Cancels a job queued with postAfter. Copies share the job; cancelling one that has run or
// was cancelled already does nothing. Letting it go does not cancel the job.
class Cancellation {
public:
    struct State;

    Cancellation() = default;
    explicit Cancellation(std::shared_ptr<State> state);

    // From any thread. A job cancelled before its time never runs.
    void cancel();

private:
    std::weak_ptr<State> m_state;
};

// A spawned task. Copies refer to the same task; letting them go does not cancel it.
class TaskHandle {
public:
    struct State;

    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<State> state);

    // From any thread. The task's pending or next wait ends with asio::error::operation_aborted
    // and the task ends unless it catches that; a task not started yet never starts.
    void cancel();
    // True once the task has returned or thrown (or for a handle without a task).
    bool isFinished() const;

private:
    std::shared_ptr<State> m_state;
};

class MainActor {
public:
    // The process-wide actor; tests may make their own.
    static MainActor& shared();

    MainActor();
    MainActor(const MainActor&) = delete;
    MainActor& operator=(const MainActor&) = delete;
    ~MainActor();

    asio::io_context& context() { return *m_context; }

    // Queues a job behind those already queued; from any thread.
    void post(std::function<void()> job);
    // Runs a job after at least `delay`; from any thread.
    Cancellation postAfter(std::chrono::steady_clock::duration delay, std::function<void()> job);
    // Starts a coroutine task on the actor. It begins with a later turn of the loop, never
    // inside this call. What it throws ends the task and nothing else.
    TaskHandle spawn(asio::awaitable<void, asio::any_io_executor> task);

    // Runs until stop(): the application's main loop.
    void run();
    // Ends run() (or makes the next run() return at once); from any thread.
    void stop();

    // Runs every job that is ready, including those they queue, and returns how many ran.
    std::size_t runUntilIdle();
    // Runs for `duration`, returning earlier when no work (job, timer or task) is left.
    std::size_t runFor(std::chrono::steady_clock::duration duration);
    // Runs until `condition` holds, looking at it before the first job and after every job,
    // for at most `timeout`; stop() ends it early too. An idle actor waits instead of
    // returning, and looks again every millisecond, for a condition that another thread makes
    // true without posting. Returns whether the condition holds.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::steady_clock::duration timeout);

    // The thread that last ran the actor, or that made it when it has never run.
    bool isOnMainThread() const;

private:
    void becomeMainThread();

    std::unique_ptr<asio::io_context> m_context;
    std::atomic<std::thread::id> m_mainThread;
    std::mutex m_stopMutex;
    bool m_stopRequested = false;
};

// Suspends the calling task for `duration` on a steady timer. When the task is cancelled the
// wait throws asio::system_error with asio::error::operation_aborted.
asio::awaitable<void, asio::any_io_executor> sleepFor(std::chrono::steady_clock::duration duration);

} // namespace platform
