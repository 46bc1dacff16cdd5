#include "platform/session/StreamWakeup.h"

#include "platform/core/MainActor.h"

#include <asio/cancellation_state.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <system_error>

namespace platform::session {

struct StreamWakeup::Timer {
    explicit Timer(MainActor& actor)
        : timer(actor.context())
    {
    }

    // Waited on with no expiry; cancelling it ends the wait.
    asio::steady_timer timer;
};

StreamWakeup::StreamWakeup(MainActor& actor)
    : m_timer(std::make_unique<Timer>(actor))
{
}

StreamWakeup::~StreamWakeup() = default;

asio::awaitable<void> StreamWakeup::wait()
{
    asio::steady_timer& timer = m_timer->timer;
    timer.expires_at(asio::steady_timer::time_point::max());
    std::error_code woken;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    // A wake cancels the wait, which looks like a cancelled task: only the task's own
    // cancellation state tells them apart.
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        throw std::system_error(asio::error::operation_aborted);
    }
}

void StreamWakeup::wake()
{
    m_timer->timer.cancel();
}

} // namespace platform::session
