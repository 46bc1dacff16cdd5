#pragma once

// SHA-256 (FIPS 180-4) of a byte string, as raw digest bytes or as the 64 lower-case
// hexadecimal digits that stored records carry.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Throws std::runtime_error only when the digest machinery itself fails (out of memory).
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Each byte as two lower-case hexadecimal digits, without separators.
std::string hexText(std::span<const std::uint8_t> bytes);

// Each digest byte as two lower-case hexadecimal digits, without separators.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace platform::crypto
