/*
 * Runs posted jobs, delayed jobs and coroutine tasks one at a time on a single asio io_context, on
 * whichever thread calls one of the run methods, and records that thread as the main thread. A
 * delayed job shares its timer state with the Cancellation returned for it, which holds that state
 * weakly. A spawned task shares a cancellation signal and a finished flag with its TaskHandle. run
 * blocks until stop, while runUntilIdle, runFor and runUntil drive the loop for a bounded time. A
 * stop that comes while no run is active is remembered, and the next run returns at once.
 */
#include "platform/core/MainActor.h"

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace platform {

// Kept alive by the timer's completion handler, which captures it, until that handler has run; the
// Cancellation only holds it weakly.
struct Cancellation::State {
    State(asio::io_context& context, std::function<void()> job)
        : timer(context)
        , job(std::move(job))
    {
    }

    asio::steady_timer timer;
    std::function<void()> job;
    // Set from any thread by cancel and read on the actor's thread by the timer handler.
    std::atomic<bool> cancelled = false;
};

struct TaskHandle::State {
    explicit State(asio::io_context::executor_type executor)
        : executor(std::move(executor))
    {
    }

    asio::io_context::executor_type executor;
    // Only touched on the actor's thread.
    asio::cancellation_signal signal;
    // Written by the completion handler on the actor's thread, read from any thread by isFinished.
    std::atomic<bool> finished = false;
};

Cancellation::Cancellation(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

void Cancellation::cancel()
{
    // Once the timer handler has run and released the state, the lock fails and cancelling does
    // nothing.
    const std::shared_ptr<State> state = m_state.lock();
    if (!state) {
        return;
    }
    // The flag keeps the job from running even when its timer has fired already; cancelling
    // the timer on the actor's thread releases the job now instead of at its time.
    state->cancelled = true;
    asio::post(state->timer.get_executor(), [state] { state->timer.cancel(); });
}

TaskHandle::TaskHandle(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

void TaskHandle::cancel()
{
    if (!m_state) {
        return;
    }
    const auto emit = [state = m_state] {
        state->signal.emit(asio::cancellation_type::all);
    };
    // On the actor's thread the signal is emitted at once, so a cancel made from inside a job
    // takes effect before the caller goes on; other threads hand it to the loop.
    if (m_state->executor.running_in_this_thread()) {
        emit();
    } else {
        asio::post(m_state->executor, emit);
    }
}

bool TaskHandle::isFinished() const
{
    // A handle without state counts as finished.
    return !m_state || m_state->finished;
}

namespace {

// Defers a task to a later turn of the loop, like a posted job. A task cancelled before that
// turn ends at the first wait, before any of its own code runs.
asio::awaitable<void> startOnLaterTurn(asio::awaitable<void> task)
{
    // A task whose cancellation is emitted before this turn comes ends here with an error.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_await std::move(task);
}

} // namespace

MainActor& MainActor::shared()
{
    // Built on first call; its main thread starts as the thread that made that call.
    static MainActor actor;
    return actor;
}

// The hint of 1 tells asio that only one thread runs this context.
MainActor::MainActor()
    : m_context(std::make_unique<asio::io_context>(1))
    , m_mainThread(std::this_thread::get_id())
{
}

MainActor::~MainActor() = default;

void MainActor::post(std::function<void()> job)
{
    asio::post(*m_context, std::move(job));
}

Cancellation MainActor::postAfter(std::chrono::steady_clock::duration delay,
                                  std::function<void()> job)
{
    auto state = std::make_shared<Cancellation::State>(*m_context, std::move(job));
    state->timer.expires_after(delay);
    state->timer.async_wait([state](const std::error_code& error) {
        // error is set when cancel aborted the wait; the flag covers a timer that fired before the
        // posted timer cancel arrived.
        if (error || state->cancelled) {
            return;
        }
        // Moved out so the job and what it captures are released when this handler returns.
        const std::function<void()> job = std::move(state->job);
        job();
    });
    return Cancellation(state);
}

TaskHandle MainActor::spawn(asio::awaitable<void> task)
{
    // Shared by the completion handler and the returned handle, so either may outlive the other.
    auto state = std::make_shared<TaskHandle::State>(m_context->get_executor());
    // Whatever the task throws, cancellation included, only ends it.
    asio::co_spawn(*m_context, startOnLaterTurn(std::move(task)),
                   asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr) {
                       state->finished = true;
                   }));
    return TaskHandle(state);
}

void MainActor::run()
{
    {
        const std::lock_guard lock(m_stopMutex);
        // A stop made while no run was active is used up here: this run returns at once and the
        // next one blocks normally.
        if (m_stopRequested) {
            m_stopRequested = false;
            return;
        }
        // A stopped context must be restarted before it runs again; doing it under the lock keeps
        // a concurrent stop from slipping in between the check and the restart.
        m_context->restart();
    }
    becomeMainThread();
    {
        // Without the guard run would return as soon as the queue is empty; with it, only stop
        // ends it.
        const auto keepRunning = asio::make_work_guard(*m_context);
        m_context->run();
    }
    // Clears the flag set by the stop that ended this run, so that stop is not applied to the next
    // run as well.
    const std::lock_guard lock(m_stopMutex);
    m_stopRequested = false;
}

void MainActor::stop()
{
    const std::lock_guard lock(m_stopMutex);
    m_stopRequested = true;
    m_context->stop();
}

std::size_t MainActor::runUntilIdle()
{
    m_context->restart();
    becomeMainThread();
    // Returns how many handlers ran.
    return m_context->poll();
}

std::size_t MainActor::runFor(std::chrono::steady_clock::duration duration)
{
    m_context->restart();
    becomeMainThread();
    return m_context->run_for(duration);
}

bool MainActor::runUntil(const std::function<bool()>& condition,
                         std::chrono::steady_clock::duration timeout)
{
    // The condition is looked at again at least every millisecond, since it can change without any
    // handler running; with 5 ms left the loop waits 1 ms, with 0.3 ms left it waits 0.3 ms.
    constexpr std::chrono::steady_clock::duration lookAgainAfter = std::chrono::milliseconds(1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    m_context->restart();
    becomeMainThread();
    const auto keepWaiting = asio::make_work_guard(*m_context);
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        // A stop during the wait stops the context, which ends the wait as a failure.
        if (now >= deadline || m_context->stopped()) {
            return false;
        }
        m_context->run_one_for(std::min(deadline - now, lookAgainAfter));
    }
    return true;
}

bool MainActor::isOnMainThread() const
{
    return m_mainThread.load() == std::this_thread::get_id();
}

void MainActor::becomeMainThread()
{
    // Every run method calls this, so isOnMainThread follows the thread that last drove the loop.
    m_mainThread = std::this_thread::get_id();
}

asio::awaitable<void> sleepFor(std::chrono::steady_clock::duration duration)
{
    // If the task is cancelled, the wait ends with an error thrown from the co_await, which ends
    // the task.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

} // namespace platform
