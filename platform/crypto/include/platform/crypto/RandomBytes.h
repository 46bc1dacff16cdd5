#pragma once

// Fresh random bytes from the operating system's cryptographic source, for values another
// party must not be able to predict or choose.

#include <cstdint>
#include <span>

namespace platform::crypto {

// Fills `bytes` entirely; false (and the bytes are not to be used) when the source failed.
bool fillWithRandomBytes(std::span<std::uint8_t> bytes);

} // namespace platform::crypto
