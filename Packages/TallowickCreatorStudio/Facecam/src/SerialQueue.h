#pragma once

// A serial queue on one worker thread of its own: jobs run one at a time, in the order they
// were posted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SerialQueue {
public:
    // The label names the worker thread (at most 15 bytes of it are kept by Linux).
    explicit SerialQueue(const std::string& label);
    // Shuts the queue down.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Does nothing once the queue is shut down.
    void post(std::function<void()> job);

    // Drops the jobs that have not started, waits for the running one and ends the worker.
    // Called from a job of this queue, it cannot wait for itself: the worker then ends as soon
    // as that job returns, and the job must touch nothing of its owner after that point.
    void shutDown();

    bool isCurrentThread() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable jobPosted;
        std::deque<std::function<void()>> jobs;
        bool shutDown = false;
    };

    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
