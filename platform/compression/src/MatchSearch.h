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

// How many bytes from first and second agree, up to limit.
inline std::size_t commonLength(const std::uint8_t* first, const std::uint8_t* second,
                                std::size_t limit)
{
    std::size_t length = 0;
    // Two words a step while they last: long matches, runs of one byte above all, spend their
    // time here, and one branch for both words halves the steps' branches.
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 16 <= limit) {
            std::uint64_t a[2] = {};
            std::uint64_t b[2] = {};
            std::memcpy(a, first + length, 16);
            std::memcpy(b, second + length, 16);
            const std::uint64_t low = a[0] ^ b[0];
            const std::uint64_t high = a[1] ^ b[1];
            if ((low | high) != 0) {
                return length + (low != 0 ? std::size_t(std::countr_zero(low)) / 8
                                          : 8 + std::size_t(std::countr_zero(high)) / 8);
            }
            length += 16;
        }
    }
    while (length + 8 <= limit) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, first + length, 8);
        std::memcpy(&b, second + length, 8);
        const std::uint64_t difference = a ^ b;
        if (difference != 0) {
            // On a little-endian machine the lowest differing bit lies in the first differing
            // byte.
            if constexpr (std::endian::native == std::endian::little) {
                return length + std::size_t(std::countr_zero(difference)) / 8;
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
