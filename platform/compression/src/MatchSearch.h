#pragma once

// The pieces that the encoders' match searches share: the hash of a position's first bytes and
// the length of a match.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::compression {

// Knuth's multiplicative hash of prefix, into hashBits bits.
inline std::uint32_t hashOf(std::uint32_t prefix, unsigned hashBits)
{
    return (prefix * 2654435761u) >> (32 - hashBits);
}

inline std::uint64_t loadWord(const std::uint8_t* bytes)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Of two words that differ, loaded on a little-endian machine, how many leading bytes agree:
// the lowest differing bit lies in the first differing byte.
inline std::size_t agreeingBytes(std::uint64_t difference)
{
    return std::size_t(std::countr_zero(difference)) / 8;
}

// How many bytes from first and second agree, up to limit.
inline std::size_t commonLength(const std::uint8_t* first, const std::uint8_t* second,
                                std::size_t limit)
{
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Most matches end within their first word, which is compared alone.
        if (limit >= 8) {
            const std::uint64_t difference = loadWord(first) ^ loadWord(second);
            if (difference != 0) {
                return agreeingBytes(difference);
            }
            length = 8;
        }
        // Longer ones, runs of one byte above all, take two words a step with one branch.
        while (length + 16 <= limit) {
            const std::uint64_t low = loadWord(first + length) ^ loadWord(second + length);
            const std::uint64_t high = loadWord(first + length + 8) ^ loadWord(second + length + 8);
            if ((low | high) != 0) {
                return length + (low != 0 ? agreeingBytes(low) : 8 + agreeingBytes(high));
            }
            length += 16;
        }
    }
    while (length + 8 <= limit) {
        const std::uint64_t difference = loadWord(first + length) ^ loadWord(second + length);
        if (difference != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return length + agreeingBytes(difference);
            }
            break;
        }
        length += 8;
    }
    while (length < limit && first[length] == second[length]) {
        ++length;
    }
    return length;
}

} // namespace platform::compression
