#include "platform/crypto/RandomBytes.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace platform::crypto {

bool fillWithRandomBytes(std::span<std::uint8_t> bytes)
{
    // RAND_bytes takes an int count; larger requests go in pieces.
    constexpr std::size_t largestPiece = INT_MAX;
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), largestPiece);
        if (RAND_bytes(bytes.data(), static_cast<int>(piece)) != 1) {
            return false;
        }
        bytes = bytes.subspan(piece);
    }
    return true;
}

} // namespace platform::crypto
