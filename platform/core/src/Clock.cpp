/*
 * Defines the clock's destructor and one shared clock that reads std::chrono::steady_clock.
 */
#include "platform/core/Clock.h"

namespace platform {

Clock::~Clock() = default;

SteadyClock& SteadyClock::shared()
{
    // Built on the first call, which the language makes thread-safe.
    static SteadyClock clock;
    return clock;
}

Instant SteadyClock::now() const
{
    return std::chrono::steady_clock::now();
}

} // namespace platform
