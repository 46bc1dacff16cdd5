/*
 * Derives link keys and handshake keys from X25519 shared secrets through HKDF-SHA256, and makes
 * and checks the truncated HMAC-SHA256 tags handshake messages carry. agree and handshakeKey both
 * pass the secret through expand, with different salts and information, so the two kinds of key
 * come from separate derivations; taggedControl writes a message and fills its trailing tag bytes
 * with handshakeTag.
 */
#include "KeyAgreement.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::peers {

namespace {

constexpr std::string_view hkdfSalt = "tw-nearby-peers v1";
constexpr std::string_view handshakeSalt = "tw-nearby-peers handshake v2";

// Stretches a secret into 64 bytes under the given salt, enough for two 32-byte keys; nothing when
// the HKDF call fails.
std::optional<std::array<std::uint8_t, 64>> expand(std::span<const std::uint8_t> secret,
                                                   std::span<const std::uint8_t> information,
                                                   std::string_view salt = hkdfSalt)
{
    std::array<std::uint8_t, 64> output{};
    if (!crypto::hkdfSha256(secret,
                            {reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()},
                            information, output)) {
        return std::nullopt;
    }
    return output;
}

std::optional<PeerKeyPair> keyPairOf(std::optional<crypto::X25519KeyPair> key)
{
    if (!key) {
        return std::nullopt;
    }
    return PeerKeyPair(std::move(*key));
}

} // namespace

PeerKeyPair::PeerKeyPair(crypto::X25519KeyPair key)
    : m_key(std::move(key))
{
}

std::optional<PeerKeyPair> PeerKeyPair::generate()
{
    return keyPairOf(crypto::X25519KeyPair::generate());
}

std::optional<PeerKeyPair> PeerKeyPair::fromPrivateBytes(std::span<const std::uint8_t, 32> bytes)
{
    return keyPairOf(crypto::X25519KeyPair::fromPrivateBytes(bytes));
}

std::optional<LinkKeys> PeerKeyPair::agree(const PublicKey& remoteKey, HandshakeRole role,
                                           const PeerId& self, const PeerId& remote) const
{
    const std::optional<SymmetricKey> secret = m_key.sharedSecret(remoteKey);
    if (!secret) {
        return std::nullopt;
    }
    const PublicKey& ownKey = m_key.publicKey();
    const bool inviter = role == HandshakeRole::inviter;
    const PeerId& inviterId = inviter ? self : remote;
    const PeerId& inviteeId = inviter ? remote : self;
    const PublicKey& inviterKey = inviter ? ownKey : remoteKey;
    const PublicKey& inviteeKey = inviter ? remoteKey : ownKey;
    std::vector<std::uint8_t> information;
    // Information is inviter id, invitee id, inviter key, invitee key: 16 + 16 + 32 + 32 = 96
    // bytes, the same on both sides because each orders by role rather than by self and remote.
    for (const auto* part : {&inviterId, &inviteeId}) {
        information.insert(information.end(), part->begin(), part->end());
    }
    for (const auto* part : {&inviterKey, &inviteeKey}) {
        information.insert(information.end(), part->begin(), part->end());
    }
    const std::optional<std::array<std::uint8_t, 64>> material = expand(*secret, information);
    if (!material) {
        return std::nullopt;
    }
    SymmetricKey inviterToInvitee{};
    SymmetricKey inviteeToInviter{};
    // Bytes 0 to 31 key the inviter-to-invitee direction and 32 to 63 the reverse; the inviter
    // sends with the first and the invitee receives with it, so each side's sendKey is the other's
    // receiveKey.
    std::copy_n(material->begin(), 32, inviterToInvitee.begin());
    std::copy_n(material->begin() + 32, 32, inviteeToInviter.begin());
    return inviter ? LinkKeys{inviterToInvitee, inviteeToInviter}
                   : LinkKeys{inviteeToInviter, inviterToInvitee};
}

std::optional<SymmetricKey> PeerKeyPair::handshakeKey(const PublicKey& remoteIdentity) const
{
    const std::optional<SymmetricKey> secret = m_key.sharedSecret(remoteIdentity);
    if (!secret) {
        return std::nullopt;
    }
    // Lower key first, so that both sides bind the same information.
    const PublicKey& ownKey = m_key.publicKey();
    // std::array compares bytewise from the first byte, so both sides agree on which key comes
    // first.
    const bool ownFirst = ownKey < remoteIdentity;
    std::vector<std::uint8_t> information;
    for (const auto* part :
         {ownFirst ? &ownKey : &remoteIdentity, ownFirst ? &remoteIdentity : &ownKey}) {
        information.insert(information.end(), part->begin(), part->end());
    }
    const std::optional<std::array<std::uint8_t, 64>> material =
        expand(*secret, information, handshakeSalt);
    if (!material) {
        return std::nullopt;
    }
    SymmetricKey key{};
    std::copy_n(material->begin(), key.size(), key.begin());
    return key;
}

namespace {

std::optional<HandshakeTag> computeTag(const SymmetricKey& key,
                                       std::span<const std::uint8_t> covered)
{
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // HMAC writes the full digest into a buffer sized for any digest; a failed call or a digest
    // shorter than the tag gives nothing.
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), covered.data(), covered.size(),
             digest.data(), &length) == nullptr ||
        length < handshakeTagBytes) {
        return std::nullopt;
    }
    HandshakeTag tag{};
    // The tag is the digest's leading handshakeTagBytes bytes.
    std::copy_n(digest.begin(), tag.size(), tag.begin());
    return tag;
}

} // namespace

HandshakeTag handshakeTag(const SymmetricKey& key, std::span<const std::uint8_t> covered)
{
    // A tag that could not be made goes out as zeros, which no receiver accepts.
    return computeTag(key, covered).value_or(HandshakeTag{});
}

bool handshakeTagMatches(const SymmetricKey& key, std::span<const std::uint8_t> covered,
                         const HandshakeTag& tag)
{
    const std::optional<HandshakeTag> expected = computeTag(key, covered);
    // A failure to recompute counts as a mismatch rather than a comparison against zeros.
    return expected && CRYPTO_memcmp(expected->data(), tag.data(), tag.size()) == 0;
}

std::vector<std::uint8_t> taggedControl(const ControlMessage& message, const SymmetricKey& key)
{
    std::vector<std::uint8_t> datagram = writeControl(message);
    if (!datagram.empty()) {
        // The tag is computed over the span handshakeTagCoverage picks from the written datagram,
        // then copied into its last handshakeTagBytes bytes.
        const HandshakeTag tag = handshakeTag(key, handshakeTagCoverage(datagram));
        std::copy(tag.begin(), tag.end(), datagram.end() - handshakeTagBytes);
    }
    return datagram;
}

} // namespace platform::peers
