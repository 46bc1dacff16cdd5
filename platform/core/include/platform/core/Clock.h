#pragma once

// Clocks: the monotonic clock of the process and a hand-driven one for tests. Code that
// measures or schedules with time takes a Clock so tests can drive it.

#include <atomic>
#include <chrono>

namespace platform {

using Instant = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock();
    virtual Instant now() const = 0;
};

class SteadyClock final : public Clock {
public:
    static SteadyClock& shared();
    Instant now() const override;
};

// Stands still until told to move; safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Instant start = Instant{})
        : m_now(start)
    {
    }

    Instant now() const override { return m_now.load(); }
    void advance(std::chrono::steady_clock::duration duration)
    {
        Instant expected = m_now.load();
        while (!m_now.compare_exchange_weak(expected, expected + duration)) {
        }
    }
    void set(Instant instant) { m_now = instant; }

private:
    std::atomic<Instant> m_now;
};

} // namespace platform
