/*
 * Plays a remote peer's cryptography with OpenSSL: X25519 pairs from raw bytes, their shared
 * secrets, HKDF-SHA256 expansions into a handshake key and two link keys, HMAC tags, and
 * ChaCha20-Poly1305 sealing of datagrams. A test makes identities with keyPairFrom, tags
 * handshakes with handshakeKeyOf and tagOf, derives a link's keys with linkKeysOf, and puts them
 * into a Channel for seal and open. KeyPair keeps its private key behind a shared pointer to an
 * opaque type, so copies of a pair share one EVP_PKEY.
 */
#include "RemotePeerCrypto.h"

#include <openssl/evp.h>

#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <utility>

namespace platform::peers::testing {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct KeyPair::PrivateKey {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

namespace {

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Expands the secret into 64 bytes, with the fixed salt label and the given info; any OpenSSL step
// that fails gives nothing instead of a partial key.
std::optional<std::array<std::uint8_t, 64>>
hkdf(const Key& secret, std::span<const std::uint8_t> information, std::string_view salt)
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
        EVP_PKEY_derive(context.get(), output.data(), &length) != 1) {
        return std::nullopt;
    }
    return output;
}

// Appends every range in argument order, so joined(a, b) holds a's bytes followed by b's.
template <typename... Parts> std::vector<std::uint8_t> joined(const Parts&... parts)
{
    std::vector<std::uint8_t> bytes;
    (bytes.insert(bytes.end(), parts.begin(), parts.end()), ...);
    return bytes;
}

// Four zero bytes, then the counter, little-endian.
std::array<std::uint8_t, 12> nonceOf(std::uint64_t counter)
{
    // For counter 1, the nonce is 00 00 00 00 01 00 00 00 00 00 00 00.
    std::array<std::uint8_t, 12> nonce{};
    for (std::size_t index = 0; index < 8; ++index) {
        nonce[4 + index] = static_cast<std::uint8_t>(counter >> (8 * index));
    }
    return nonce;
}

// Initialising in two steps lets the nonce length be set to 12 before the key and nonce go in; 1
// encrypts, 0 decrypts, and any failure gives null.
CipherContext cipherFor(const Key& key, std::uint64_t counter, int encrypting)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    const auto nonce = nonceOf(counter);
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr,
                          encrypting) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypting) !=
            1) {
        return nullptr;
    }
    return context;
}

} // namespace

// Aborts instead of returning a pair without a key, so sharedSecret may dereference the private
// key of any pair made here.
KeyPair keyPairFrom(const Key& privateBytes)
{
    auto privateKey = std::make_shared<KeyPair::PrivateKey>();
    privateKey->key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                       privateBytes.data(), privateBytes.size()));
    KeyPair pair;
    std::size_t length = pair.publicKey.size();
    if (!privateKey->key ||
        EVP_PKEY_get_raw_public_key(privateKey->key.get(), pair.publicKey.data(), &length) != 1) {
        std::abort();
    }
    pair.privateKey = std::move(privateKey);
    return pair;
}

// Nothing when OpenSSL rejects the remote bytes or the derivation fails.
std::optional<Key> sharedSecret(const KeyPair& own, const PublicKey& remote)
{
    const std::unique_ptr<EVP_PKEY, KeyDeleter> remoteKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, remote.data(), remote.size()));
    const KeyContext context(EVP_PKEY_CTX_new(own.privateKey->key.get(), nullptr));
    Key secret{};
    std::size_t length = secret.size();
    if (!remoteKey || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), remoteKey.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret.data(), &length) != 1) {
        return std::nullopt;
    }
    return secret;
}

std::optional<Key> handshakeKeyOf(const KeyPair& ownIdentity, const PublicKey& remoteIdentity)
{
    const std::optional<Key> secret = sharedSecret(ownIdentity, remoteIdentity);
    if (!secret) {
        return std::nullopt;
    }
    // Sorting the two identity keys lexicographically gives both peers the same HKDF info
    // whichever one calls, so both arrive at the same key.
    const PublicKey& lower = std::min(ownIdentity.publicKey, remoteIdentity);
    const PublicKey& higher = std::max(ownIdentity.publicKey, remoteIdentity);
    const auto material = hkdf(*secret, joined(lower, higher), "tw-nearby-peers handshake v2");
    if (!material) {
        return std::nullopt;
    }
    Key key{};
    // Only the first 32 of the 64 expanded bytes are used.
    std::copy_n(material->begin(), key.size(), key.begin());
    return key;
}

HandshakeTag tagOf(const Key& key, std::span<const std::uint8_t> covered)
{
    // HMAC-SHA256 yields 32 bytes, and the tag keeps only as many leading bytes as it holds.
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), covered.data(), covered.size(),
         digest.data(), &length);
    HandshakeTag tag{};
    std::copy_n(digest.begin(), tag.size(), tag.begin());
    return tag;
}

// The offer is taken by value so that its display name can be moved into the message.
ControlMessage controlMessage(ControlKind kind, const PeerId& sender, const PeerId& recipient,
                              std::uint64_t number, HandshakeOffer offer)
{
    ControlMessage message;
    message.kind = kind;
    message.sender = sender;
    message.recipient = recipient;
    message.number = number;
    message.publicKey = offer.linkKey;
    message.identityKey = offer.identityKey;
    message.displayName = std::move(offer.displayName);
    return message;
}

std::optional<LinkKeys> linkKeysOf(const KeyPair& ownLinkKey, const PublicKey& remoteLinkKey,
                                   const PeerId& inviter, const PeerId& invitee,
                                   const PublicKey& inviterKey, const PublicKey& inviteeKey)
{
    const std::optional<Key> secret = sharedSecret(ownLinkKey, remoteLinkKey);
    if (!secret) {
        return std::nullopt;
    }
    // The info binds both ids and both link keys in inviter, then invitee, order, so each side
    // must pass them by role and not by which side it is.
    const auto material =
        hkdf(*secret, joined(inviter, invitee, inviterKey, inviteeKey), "tw-nearby-peers v1");
    if (!material) {
        return std::nullopt;
    }
    LinkKeys keys;
    // Bytes 0 to 31 key the inviter-to-invitee direction, and bytes 32 to 63 key the other one.
    std::copy_n(material->begin(), 32, keys.inviterToInvitee.begin());
    std::copy_n(material->begin() + 32, 32, keys.inviteeToInviter.begin());
    return keys;
}

std::vector<std::uint8_t> seal(Channel& channel, std::uint8_t kind,
                               std::span<const std::uint8_t> payload)
{
    // For kind 3 and a 5-byte payload, the plaintext is 6 bytes: 3 followed by the payload.
    const std::vector<std::uint8_t> plaintext = joined(std::array{kind}, payload);
    ControlMessage message =
        controlMessage(ControlKind::sealed, channel.self, channel.remote, channel.nextCounter);
    // The body is sized before writeControl so the header is written with the right length; the
    // datagram then has exactly header, ciphertext and tag, as checked below.
    message.sealedBody.resize(plaintext.size() + authenticationTagBytes);
    std::vector<std::uint8_t> datagram = writeControl(message);
    // The channel's counter is the nonce, and it advances only after a successful seal, so a
    // failed seal leaves it unchanged.
    const CipherContext context = cipherFor(channel.sendKey, channel.nextCounter, 1);
    if (datagram.size() != sealedHeaderBytes + plaintext.size() + authenticationTagBytes ||
        !context) {
        return {};
    }
    std::uint8_t* body = datagram.data() + sealedHeaderBytes;
    int written = 0;
    // With no output buffer, the header goes in as associated data: changing its ids or number
    // makes open fail.
    EVP_EncryptUpdate(context.get(), nullptr, &written, datagram.data(),
                      static_cast<int>(sealedHeaderBytes));
    EVP_EncryptUpdate(context.get(), body, &written, plaintext.data(),
                      static_cast<int>(plaintext.size()));
    EVP_EncryptFinal_ex(context.get(), body + written, &written);
    // The tag goes right after the ciphertext, at the end of the datagram.
    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, authenticationTagBytes,
                        body + plaintext.size());
    ++channel.nextCounter;
    return datagram;
}

std::optional<std::vector<std::uint8_t>> open(const Channel& channel,
                                              std::span<const std::uint8_t> datagram)
{
    // Needs at least one plaintext byte, the kind, after the header and before the tag.
    if (datagram.size() <= sealedHeaderBytes + authenticationTagBytes) {
        return std::nullopt;
    }
    const std::optional<ControlMessage> message = readControl(datagram);
    // Accepts only sealed messages sent from the channel's remote peer to its own id.
    if (!message || message->kind != ControlKind::sealed || message->sender != channel.remote ||
        message->recipient != channel.self) {
        return std::nullopt;
    }
    // The nonce comes from the datagram's own number; the channel is const and its counter is not
    // consulted.
    const CipherContext context = cipherFor(channel.receiveKey, message->number, 0);
    if (!context) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> body = datagram.subspan(sealedHeaderBytes);
    std::vector<std::uint8_t> plaintext(body.size() - authenticationTagBytes);
    std::array<std::uint8_t, authenticationTagBytes> tag{};
    // The last tag-length bytes are the tag, and what lies between the header and the tag is
    // ciphertext.
    std::copy(body.end() - authenticationTagBytes, body.end(), tag.begin());
    int written = 0;
    int finalWritten = 0;
    // DecryptFinal fails when the tag does not match, so a tampered datagram yields nothing rather
    // than unverified plaintext.
    if (EVP_DecryptUpdate(context.get(), nullptr, &written, datagram.data(),
                          static_cast<int>(sealedHeaderBytes)) != 1 ||
        EVP_DecryptUpdate(context.get(), plaintext.data(), &written, body.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, authenticationTagBytes,
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    return plaintext;
}

} // namespace platform::peers::testing
