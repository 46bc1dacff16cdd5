/*
 * Runs posted jobs one at a time, in order, on a single worker thread. The queue, mutex, condition
 * and stop flag live in a shared Shared object, and the worker's lambda holds its own reference to
 * it, so that the state survives a detached worker. stop either drops or finishes the pending
 * jobs, depending on the policy given at construction.
 */
#include "platform/core/WorkerQueue.h"

#include <pthread.h>

#include <utility>

namespace platform {

WorkerQueue::WorkerQueue(const std::string& label, PendingJobsOnStop pendingJobs)
    : m_pendingJobs(pendingJobs)
    , m_worker([shared = m_shared] { run(shared); })
{
    ::pthread_setname_np(m_worker.native_handle(), label.substr(0, 15).c_str());
}

WorkerQueue::~WorkerQueue()
{
    stop();
}

void WorkerQueue::post(std::function<void()> job)
{
    const std::lock_guard lock(m_shared->mutex);
    // Jobs posted after stop are dropped without notice.
    if (m_shared->stopping) {
        return;
    }
    m_shared->jobs.push_back(std::move(job));
    // Under the lock: the job may let the queue go as soon as the worker can take it.
    m_shared->jobPosted.notify_one();
}

void WorkerQueue::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        // Otherwise the worker keeps taking the jobs still queued and exits only once the queue is
        // empty.
        if (m_pendingJobs == PendingJobsOnStop::dropped) {
            dropped.swap(m_shared->jobs);
        }
    }
    m_shared->jobPosted.notify_one();
    // Destroyed outside the lock, since what they hold may post.
    dropped.clear();
    if (!m_worker.joinable()) {
        return;
    }
    // A job that stops its own queue cannot join the thread it runs on; detaching lets it finish,
    // with the shared state kept alive by the worker's own reference.
    if (isCurrentThread()) {
        m_worker.detach();
    } else {
        m_worker.join();
    }
}

bool WorkerQueue::isCurrentThread() const
{
    return m_worker.get_id() == std::this_thread::get_id();
}

void WorkerQueue::run(const std::shared_ptr<Shared>& shared)
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->jobPosted.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            // Woken with an empty queue only when stopping, so that is the moment to exit; while
            // jobs remain they still run.
            if (shared->jobs.empty()) {
                return;
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        // Run outside the lock so the job can post to this queue.
        job();
    }
}

} // namespace platform
