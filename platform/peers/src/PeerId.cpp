/*
 * Makes peer ids three ways: from random bytes (nullopt when the random source fails), from the
 * leading bytes of an identity key's SHA-256 digest, and as hex text.
 */
#include "platform/peers/PeerId.h"

#include "platform/crypto/RandomBytes.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>

namespace platform::peers {

std::optional<PeerId> makeRandomPeerId()
{
    PeerId id{};
    if (!crypto::fillWithRandomBytes(id)) {
        return std::nullopt;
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
