#include "KeyAgreement.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform::peers {

namespace {

constexpr std::string_view hkdfSalt = "tw-nearby-peers v1";
constexpr std::string_view handshakeSalt = "tw-nearby-peers handshake v2";

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

std::optional<std::array<std::uint8_t, 32>> sharedSecret(EVP_PKEY* own, const PublicKey& remote)
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> remoteKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, remote.data(), remote.size()));
    if (!remoteKey) {
        return std::nullopt;
    }
    const KeyContext context(EVP_PKEY_CTX_new(own, nullptr));
    std::array<std::uint8_t, 32> secret{};
    std::size_t length = secret.size();
    // OpenSSL refuses a result of all zeros, which a low-order peer key would give.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), remoteKey.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1 || length != secret.size()) {
        return std::nullopt;
    }
    return secret;
}

std::optional<std::array<std::uint8_t, 64>> expand(std::span<const std::uint8_t> secret,
                                                   std::span<const std::uint8_t> information,
                                                   std::string_view salt = hkdfSalt)
{
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    std::array<std::uint8_t, 64> output{};
    std::size_t length = output.size();
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_salt(context.get(),
                                    reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size())) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), secret.data(), static_cast<int>(secret.size())) !=
            1 ||
        EVP_PKEY_CTX_add1_hkdf_info(context.get(), information.data(),
                                    static_cast<int>(information.size())) != 1 ||
        EVP_PKEY_derive(context.get(), output.data(), &length) != 1 || length != output.size()) {
        return std::nullopt;
    }
    return output;
}

} // namespace

struct X25519KeyPair::PrivateKey {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

X25519KeyPair::X25519KeyPair(std::shared_ptr<PrivateKey> privateKey, const PublicKey& publicKey)
    : m_privateKey(std::move(privateKey))
    , m_publicKey(publicKey)
{
}

std::optional<X25519KeyPair> X25519KeyPair::generate()
{
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1) {
        return std::nullopt;
    }
    auto privateKey = std::make_shared<PrivateKey>();
    privateKey->key.reset(generated);
    PublicKey publicKey{};
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(generated, publicKey.data(), &length) != 1 ||
        length != publicKey.size()) {
        return std::nullopt;
    }
    return X25519KeyPair(std::move(privateKey), publicKey);
}

std::optional<X25519KeyPair>
X25519KeyPair::fromPrivateBytes(std::span<const std::uint8_t, 32> bytes)
{
    auto privateKey = std::make_shared<PrivateKey>();
    privateKey->key.reset(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
    PublicKey publicKey{};
    std::size_t length = publicKey.size();
    if (!privateKey->key ||
        EVP_PKEY_get_raw_public_key(privateKey->key.get(), publicKey.data(), &length) != 1 ||
        length != publicKey.size()) {
        return std::nullopt;
    }
    return X25519KeyPair(std::move(privateKey), publicKey);
}

std::optional<LinkKeys> X25519KeyPair::agree(const PublicKey& remoteKey, HandshakeRole role,
                                             const PeerId& self, const PeerId& remote) const
{
    const std::optional<std::array<std::uint8_t, 32>> secret =
        sharedSecret(m_privateKey->key.get(), remoteKey);
    if (!secret) {
        return std::nullopt;
    }
    const bool inviter = role == HandshakeRole::inviter;
    const PeerId& inviterId = inviter ? self : remote;
    const PeerId& inviteeId = inviter ? remote : self;
    const PublicKey& inviterKey = inviter ? m_publicKey : remoteKey;
    const PublicKey& inviteeKey = inviter ? remoteKey : m_publicKey;
    std::vector<std::uint8_t> information;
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
    std::copy_n(material->begin(), 32, inviterToInvitee.begin());
    std::copy_n(material->begin() + 32, 32, inviteeToInviter.begin());
    return inviter ? LinkKeys{inviterToInvitee, inviteeToInviter}
                   : LinkKeys{inviteeToInviter, inviterToInvitee};
}

std::optional<SymmetricKey> X25519KeyPair::handshakeKey(const PublicKey& remoteIdentity) const
{
    const std::optional<std::array<std::uint8_t, 32>> secret =
        sharedSecret(m_privateKey->key.get(), remoteIdentity);
    if (!secret) {
        return std::nullopt;
    }
    // Lower key first, so that both sides bind the same information.
    const bool ownFirst = m_publicKey < remoteIdentity;
    std::vector<std::uint8_t> information;
    for (const auto* part :
         {ownFirst ? &m_publicKey : &remoteIdentity, ownFirst ? &remoteIdentity : &m_publicKey}) {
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
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), covered.data(), covered.size(),
             digest.data(), &length) == nullptr ||
        length < handshakeTagBytes) {
        return std::nullopt;
    }
    HandshakeTag tag{};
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
    return expected && CRYPTO_memcmp(expected->data(), tag.data(), tag.size()) == 0;
}

} // namespace platform::peers
