/*
 * Runs an httplib server on a loopback port whose single route takes a POST to any path. The route
 * records the request under the mutex, wakes waiters and answers 204, first waiting on the release
 * future while answers are held. State lives on the heap, so the server thread's reference to it
 * stays valid. The destructor releases held answers before stopping, so stop and join need not
 * wait out patience.
 */
#include "RecordingLoopbackHub.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace platform::net::testing {

struct RecordingLoopbackHub::State {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable arrival;
    std::vector<Received> received;
    std::atomic<bool> isHolding = false;
    std::atomic<int> answeredCount = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    bool record(const httplib::Request& request)
    {
        const std::lock_guard lock(mutex);
        received.push_back({request.path, request.get_header_value("Content-Type"), request.body});
        arrival.notify_all();
        return isHolding;
    }
};

RecordingLoopbackHub::RecordingLoopbackHub()
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.server.Post(R"(.*)",
                      [&state](const httplib::Request& request, httplib::Response& response) {
                          if (state.record(request)) {
                              state.released.wait_for(patience);
                          }
                          response.status = 204;
                          // Counted only once any hold is over, so requests still held are not yet
                          // counted as answered.
                          ++state.answeredCount;
                      });
    state.port = state.server.bind_to_any_port("127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    // A stop() that comes before the accept loop runs would be lost.
    while (!state.server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordingLoopbackHub::~RecordingLoopbackHub()
{
    releaseAnswers();
    m_state->server.stop();
    m_state->thread.join();
}

std::string RecordingLoopbackHub::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_state->port) + std::string(path);
}

std::vector<RecordingLoopbackHub::Received> RecordingLoopbackHub::waitForRequests(std::size_t count)
{
    std::unique_lock lock(m_state->mutex);
    // Returns everything recorded so far. That may be fewer than count when patience ran out, or
    // more when others arrived at the same time.
    m_state->arrival.wait_for(lock, patience, [&] { return m_state->received.size() >= count; });
    return m_state->received;
}

void RecordingLoopbackHub::holdAnswers()
{
    m_state->isHolding = true;
}

void RecordingLoopbackHub::releaseAnswers()
{
    // The exchange sets the promise at most once, so the destructor can call this after a test
    // already has.
    if (m_state->isHolding.exchange(false)) {
        m_state->release.set_value();
    }
}

int RecordingLoopbackHub::answered() const
{
    return m_state->answeredCount;
}

} // namespace platform::net::testing
