#pragma once

// How the one consumer of an AsyncStream waits on the main actor until its producer has
// something for it. It keeps the timer that does the waiting out of the stream's header.

#include <asio/awaitable.hpp>

#include <memory>

namespace platform {
class MainActor;
}

namespace platform::session {

class StreamWakeup {
public:
    // The actor must outlive the wakeup.
    explicit StreamWakeup(MainActor& actor);
    ~StreamWakeup();
    StreamWakeup(const StreamWakeup&) = delete;
    StreamWakeup& operator=(const StreamWakeup&) = delete;

    // Returns once wake() has been called after the wait began. A task cancelled meanwhile
    // ends here with asio::error::operation_aborted.
    asio::awaitable<void> wait();
    // Ends the wait under way, if there is one.
    void wake();

private:
    struct Timer;
    std::unique_ptr<Timer> m_timer;
};

} // namespace platform::session
