#pragma once

// The little-endian fields of the meshlet mesh format, independent of the host's byte order.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace twms {

// The caller has checked that the four bytes at offset lie inside bytes.
inline std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

inline float readFloat32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    return std::bit_cast<float>(readUInt32(bytes, offset));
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

} // namespace twms
