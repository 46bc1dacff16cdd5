#include "SerialQueue.h"

#include <pthread.h>

SerialQueue::SerialQueue(const std::string& label)
    : m_shared(std::make_shared<Shared>())
{
    // The worker keeps the shared state alive itself, so that a queue destroyed from one of
    // its own jobs leaves the worker something valid to finish on.
    m_worker = std::thread([shared = m_shared] { run(shared); });
    ::pthread_setname_np(m_worker.native_handle(), label.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue()
{
    shutDown();
}

void SerialQueue::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->shutDown) {
            return;
        }
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->jobPosted.notify_one();
}

void SerialQueue::shutDown()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->shutDown = true;
        dropped.swap(m_shared->jobs);
    }
    m_shared->jobPosted.notify_one();
    // The dropped jobs are destroyed here, outside the lock, since what they hold may post.
    dropped.clear();
    if (!m_worker.joinable()) {
        return;
    }
    if (isCurrentThread()) {
        m_worker.detach();
    } else {
        m_worker.join();
    }
}

bool SerialQueue::isCurrentThread() const
{
    return m_worker.get_id() == std::this_thread::get_id();
}

void SerialQueue::run(const std::shared_ptr<Shared>& shared)
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->jobPosted.wait(lock, [&] { return shared->shutDown || !shared->jobs.empty(); });
            if (shared->shutDown) {
                return;
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        job();
    }
}
