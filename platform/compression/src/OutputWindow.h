#pragma once

// The destination of a decoder: bytes are appended until the capacity is reached, where
// decoding stops with success; every copy is clamped to the capacity. Fast paths write through
// cursor() with wide copies where hasWideRoom() allows them, then advance().

#include "WideCopy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::compression {

enum class BlockResult { finished, destinationFull, failed };

class OutputWindow {
public:
    explicit OutputWindow(std::span<std::uint8_t> destination)
        : m_destination(destination)
    {
    }

    std::size_t position() const { return m_position; }
    bool isFull() const { return m_position == m_destination.size(); }

    // Whether count more bytes overrun a block that ends at blockEnd. Past the capacity nothing
    // is written, so only an overrun that the destination would hold is an error.
    bool overruns(std::uint64_t count, std::uint64_t blockEnd) const
    {
        return m_position + count > blockEnd && blockEnd < m_destination.size();
    }

    // Whether wide copies of count bytes, with their slack, stay before blockEnd and the
    // capacity: writing nothing beyond the block leaves the destination past a stream's end as
    // it was.
    bool hasWideRoom(std::uint64_t count, std::uint64_t blockEnd) const
    {
        const std::uint64_t limit = std::min<std::uint64_t>(blockEnd, m_destination.size());
        return m_position + count + wideCopySlack <= limit;
    }

    // The bytes from the cursor to blockEnd or the capacity, whichever comes first: how far a
    // run of wide copies may write, slack included.
    std::size_t roomBefore(std::uint64_t blockEnd) const
    {
        const std::uint64_t limit = std::min<std::uint64_t>(blockEnd, m_destination.size());
        return limit > m_position ? std::size_t(limit - m_position) : 0;
    }

    std::uint8_t* cursor() { return m_destination.data() + m_position; }
    void advance(std::size_t count) { m_position += count; }

    void appendLiterals(std::span<const std::uint8_t> bytes)
    {
        const std::size_t count = std::min(bytes.size(), room());
        if (count > 0) {
            std::memcpy(m_destination.data() + m_position, bytes.data(), count);
        }
        m_position += count;
    }

    // distance is in [1, position()]. A copy that overlaps its source repeats the pattern.
    void appendMatch(std::size_t distance, std::size_t length)
    {
        const std::size_t count = std::min(length, room());
        std::uint8_t* target = m_destination.data() + m_position;
        const std::uint8_t* source = target - distance;
        if (distance >= count) {
            std::memcpy(target, source, count);
        } else {
            // Every byte repeats the one distance back, so the copy can take ever larger pieces
            // of what it has already written, each a whole number of periods back.
            std::size_t copied = 0;
            std::size_t back = distance;
            while (copied < count) {
                const std::size_t piece = std::min(back, count - copied);
                std::memcpy(target + copied, target + copied - back, piece);
                copied += piece;
                back = copied + distance;
            }
        }
        m_position += count;
    }

private:
    std::size_t room() const { return m_destination.size() - m_position; }

    std::span<std::uint8_t> m_destination;
    std::size_t m_position = 0;
};

} // namespace platform::compression
