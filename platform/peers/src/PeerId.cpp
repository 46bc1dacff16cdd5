#include "platform/peers/PeerId.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <random>

namespace platform::peers {

PeerId makeRandomPeerId()
{
    PeerId id{};
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) {
        // The system random source failed; the identifier only has to differ between peers.
        std::random_device device;
        for (std::uint8_t& byte : id) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
    return id;
}

PeerId peerIdOfKey(const PublicKey& identityKey)
{
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(identityKey.data(), identityKey.size(), digest.data());
    PeerId id{};
    std::copy_n(digest.begin(), id.size(), id.begin());
    return id;
}

std::string peerIdText(const PeerId& id)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(id.size() * 2);
    for (const std::uint8_t byte : id) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

} // namespace platform::peers
