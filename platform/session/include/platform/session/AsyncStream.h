#pragma once

// A stream of values handed from a producer to one consumer task on the same executor (the main
// actor): the table link's sessions and a session's messages arrive this way. The consumer awaits
// next(); the producer keeps a Continuation, which does not keep the stream alive, so a stream
// nobody reads any more is released and its producer sees that.

#include "platform/session/StreamWakeup.h"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class MainActor;
}

namespace platform::session {

// What a full buffer gives up: the value arriving (keepOldest) or the oldest one held
// (keepNewest).
enum class BufferingPolicy { keepOldest, keepNewest };

template <class T> class AsyncStream {
    struct State {
        State(MainActor& actor, std::size_t capacity, BufferingPolicy policy)
            : capacity(capacity)
            , policy(policy)
            , wakeup(actor)
        {
        }

        std::deque<T> values;
        const std::size_t capacity;
        const BufferingPolicy policy;
        bool finished = false;
        StreamWakeup wakeup;
    };

public:
    class Continuation {
    public:
        Continuation() = default;

        // False when the value was not kept: the stream has finished, nobody holds it any more,
        // or its buffer is full under keepOldest.
        bool yield(T value) const
        {
            const std::shared_ptr<State> state = m_state.lock();
            if (!state || state->finished) {
                return false;
            }
            if (state->values.size() >= state->capacity) {
                if (state->policy == BufferingPolicy::keepOldest || state->values.empty()) {
                    return false;
                }
                state->values.pop_front();
            }
            state->values.push_back(std::move(value));
            state->wakeup.wake();
            return true;
        }

        // The consumer receives what is buffered, then the end of the stream.
        void finish() const
        {
            if (const std::shared_ptr<State> state = m_state.lock()) {
                state->finished = true;
                state->wakeup.wake();
            }
        }

        // True once the stream has finished or nobody holds it.
        bool isTerminated() const
        {
            const std::shared_ptr<State> state = m_state.lock();
            return !state || state->finished;
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::weak_ptr<State> state)
            : m_state(std::move(state))
        {
        }

        std::weak_ptr<State> m_state;
    };

    // A capacity of 0 buffers nothing: every value is refused. The actor must outlive the
    // stream.
    AsyncStream(MainActor& actor, std::size_t capacity, BufferingPolicy policy)
        : m_state(std::make_shared<State>(actor, capacity, policy))
    {
    }

    Continuation continuation() const { return Continuation(m_state); }

    // The next value, or nothing once the stream has finished and its buffer is drained. One
    // consumer at a time. A cancelled task ends here with asio::error::operation_aborted.
    asio::awaitable<std::optional<T>> next()
    {
        const std::shared_ptr<State> state = m_state;
        for (;;) {
            if (!state->values.empty()) {
                std::optional<T> value(std::move(state->values.front()));
                state->values.pop_front();
                co_return value;
            }
            if (state->finished) {
                co_return std::nullopt;
            }
            co_await state->wakeup.wait();
        }
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform::session
