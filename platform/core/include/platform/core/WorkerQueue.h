#pragma once

// Jobs run one at a time, in the order they were posted, on one worker thread of the queue's
// own. The worker shares the queue's state, so a job may let the queue's owner go.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// What becomes of the jobs that have not started when the queue stops.
enum class PendingJobsOnStop { dropped, run };

class WorkerQueue {
public:
    // The label names the worker thread (Linux keeps 15 bytes of it).
    WorkerQueue(const std::string& label, PendingJobsOnStop pendingJobs);
    // Stops the queue.
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Does nothing once the queue has stopped.
    void post(std::function<void()> job);

    // Drops or runs the jobs not yet started, waits for the worker and ends it. Called from a
    // job of this queue it cannot wait for itself: the worker then ends once that job and any
    // pending ones to run have returned, and they must touch nothing of the owner after this.
    void stop();

    bool isCurrentThread() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable jobPosted;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<Shared>& shared);

    const PendingJobsOnStop m_pendingJobs;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    // Last, so that it starts on a complete queue.
    std::thread m_worker;
};

} // namespace platform
