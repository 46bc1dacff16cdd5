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
