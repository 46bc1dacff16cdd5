#pragma once

// Little-endian fields of our binary formats and wire packets, read from and written to any
// byte offset whatever the host's byte order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::littleEndian {

inline void appendUInt16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendUInt32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void appendFloat32(std::vector<std::uint8_t>& bytes, float value)
{
    appendUInt32(bytes, std::bit_cast<std::uint32_t>(value));
}

// The caller has checked that the field lies inside `bytes`.
inline std::uint16_t readUInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

inline float readFloat32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<float>(readUInt32(bytes, offset));
}

} // namespace platform::littleEndian
