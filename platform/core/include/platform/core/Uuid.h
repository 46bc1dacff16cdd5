#pragma once

// Random (version 4) UUIDs, the identities the tree gives to sessions and to things a view must
// keep apart while a list changes.

#include <array>
#include <cstdint>
#include <string>

namespace platform {

using Uuid = std::array<std::uint8_t, 16>;

// 122 bits from the system's random source, with the version and variant bits of RFC 9562.
Uuid makeRandomUuid();

// The canonical text: 32 lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
std::string uuidText(const Uuid& uuid);

} // namespace platform
