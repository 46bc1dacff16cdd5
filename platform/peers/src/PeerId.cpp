#include "platform/peers/PeerId.h"

#include "platform/crypto/Sha256.h"

#include <openssl/rand.h>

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
    const crypto::Sha256Digest digest = crypto::sha256(identityKey);
    PeerId id{};
    std::copy_n(digest.begin(), id.size(), id.begin());
    return id;
}

std::string peerIdText(const PeerId& id)
{
    return crypto::hexText(id);
}

} // namespace platform::peers
