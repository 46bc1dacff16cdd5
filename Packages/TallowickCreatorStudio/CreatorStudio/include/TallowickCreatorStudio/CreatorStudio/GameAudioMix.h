#pragma once

// The game's sound of one recording, from the main mixers of several audio engines, each fed
// on a device thread of its own. Every engine's blocks are placed on the recording's time line
// where they arrived (and then follow one another without a gap), summed, and limited to
// [-1, 1] as a device limits what it plays. The sum is handed on in order as far as every
// engine heard from lately has reached, so an engine that stops, or never starts, holds nobody
// back. All engines run at one mix rate, so no engine's sound is resampled here.

#include "platform/core/Clock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

class GameAudioMix {
public:
    using Output = std::function<void(std::span<const float> left, std::span<const float> right)>;

    // An engine not heard from for this long is not waited for.
    static constexpr double quietSeconds = 0.25;
    // An engine whose sound has strayed this far from when its blocks arrive (it stopped and
    // started again, or its device's clock runs apart) is placed anew at its arrival.
    static constexpr double straySeconds = 0.5;

    // Sample 0 of the time line is now.
    GameAudioMix(std::size_t sourceCount, double sampleRate, Output output,
                 const platform::Clock& clock = platform::SteadyClock::shared());

    // On the source's audio thread; left and right have one length. The output is called from
    // here, one call at a time, in the time line's order.
    void append(std::size_t source, std::span<const float> left, std::span<const float> right);
    // Hands on everything held, also what a quiet engine has not reached; later blocks are
    // dropped.
    void flush();

private:
    struct Source {
        // Where the next block goes; negative before the first.
        std::int64_t next = -1;
        platform::Instant lastHeard;
    };

    std::int64_t sampleAt(platform::Instant instant) const;
    // Hands on the sum up to (not including) sample `end`; the lock is held.
    void handOnUntil(std::int64_t end);

    const double m_sampleRate;
    const Output m_output;
    const platform::Clock& m_clock;
    const platform::Instant m_start;

    std::mutex m_mutex;
    std::vector<Source> m_sources;
    // The sum from sample m_handedOn on, not yet limited.
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::int64_t m_handedOn = 0;
    bool m_flushed = false;
};
