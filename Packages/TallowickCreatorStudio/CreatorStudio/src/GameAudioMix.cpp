/*
 * Mixes stereo float blocks from several sources onto one timeline counted in samples since
 * construction. append places each block where it arrived, or right after that source's previous
 * block, and adds it into pending buffers that start at m_handedOn. It then hands on everything
 * that every recently heard source has reached. flush hands on all that is pending and stops later
 * appends. One mutex guards buffers and source positions, and m_output is called while it is held.
 */
#include "TallowickCreatorStudio/CreatorStudio/GameAudioMix.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

GameAudioMix::GameAudioMix(std::size_t sourceCount, double sampleRate, Output output,
                           const platform::Clock& clock)
    : m_sampleRate(sampleRate)
    , m_output(std::move(output))
    , m_clock(clock)
    , m_start(clock.now())
    , m_sources(sourceCount)
{
}

std::int64_t GameAudioMix::sampleAt(platform::Instant instant) const
{
    // Rounded to the nearest sample: 0.5 s after the start at 48000 Hz is sample 24000.
    return std::llround(std::chrono::duration<double>(instant - m_start).count() * m_sampleRate);
}

void GameAudioMix::append(std::size_t source, std::span<const float> left,
                          std::span<const float> right)
{
    // Blocks whose channels differ in length, and empty blocks, are dropped.
    if (left.size() != right.size() || left.empty()) {
        return;
    }
    const platform::Instant now = m_clock.now();
    const auto count = static_cast<std::int64_t>(left.size());
    // The block was mixed just before it arrived.
    const std::int64_t arrivedAt = sampleAt(now) - count;
    const std::lock_guard lock(m_mutex);
    if (m_flushed || source >= m_sources.size()) {
        return;
    }
    Source& heard = m_sources[source];
    const auto stray = static_cast<std::int64_t>(straySeconds * m_sampleRate);
    // A negative next marks a source not yet placed. Within the stray tolerance, blocks stay
    // contiguous, so clock jitter leaves no gaps or overlaps; beyond it, the source jumps to its
    // arrival time.
    if (heard.next < 0 || std::abs(heard.next - arrivedAt) > stray) {
        heard.next = arrivedAt;
    }
    const std::int64_t first = heard.next;
    heard.next += count;
    heard.lastHeard = now;

    // What falls before the sound already handed on came too late to be heard.
    const std::int64_t late = std::clamp<std::int64_t>(m_handedOn - first, 0, count);
    if (late < count) {
        const auto offset = static_cast<std::size_t>(first + late - m_handedOn);
        const auto kept = static_cast<std::size_t>(count - late);
        if (m_left.size() < offset + kept) {
            m_left.resize(offset + kept, 0.0f);
            m_right.resize(offset + kept, 0.0f);
        }
        const auto skipped = static_cast<std::size_t>(late);
        for (std::size_t index = 0; index < kept; ++index) {
            m_left[offset + index] += left[skipped + index];
            m_right[offset + index] += right[skipped + index];
        }
    }

    const auto quiet = std::chrono::duration_cast<platform::Instant::duration>(
        std::chrono::duration<double>(quietSeconds));
    std::int64_t reached = std::numeric_limits<std::int64_t>::max();
    for (const Source& other : m_sources) {
        // The appending source always passes, so reached is finite; a source silent for longer
        // than quietSeconds stops holding the mix back.
        if (other.next >= 0 && now - other.lastHeard <= quiet) {
            reached = std::min(reached, other.next);
        }
    }
    handOnUntil(reached);
}

void GameAudioMix::flush()
{
    const std::lock_guard lock(m_mutex);
    if (m_flushed) {
        return;
    }
    m_flushed = true;
    handOnUntil(m_handedOn + static_cast<std::int64_t>(m_left.size()));
}

void GameAudioMix::handOnUntil(std::int64_t end)
{
    // An end beyond the pending samples pads with silence; an end at or before m_handedOn hands on
    // nothing.
    const std::int64_t count = end - m_handedOn;
    if (count <= 0) {
        return;
    }
    const auto length = static_cast<std::size_t>(count);
    if (m_left.size() < length) {
        m_left.resize(length, 0.0f);
        m_right.resize(length, 0.0f);
    }
    // Each engine's mix is limited already; their sum is limited once more, as the speakers
    // would limit the engines playing together.
    const auto limit = [](float sample) {
        return std::clamp(sample, -1.0f, 1.0f);
    };
    std::transform(m_left.begin(), m_left.begin() + count, m_left.begin(), limit);
    std::transform(m_right.begin(), m_right.begin() + count, m_right.begin(), limit);
    if (m_output) {
        m_output(std::span(m_left).first(length), std::span(m_right).first(length));
    }
    m_left.erase(m_left.begin(), m_left.begin() + count);
    m_right.erase(m_right.begin(), m_right.begin() + count);
    m_handedOn = end;
}
