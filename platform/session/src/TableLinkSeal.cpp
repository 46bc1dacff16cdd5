#include "platform/session/TableLinkSeal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace platform::session {

namespace {

constexpr std::size_t keyLength = 32;
constexpr std::size_t nonceLength = 12;
constexpr std::string_view keyInformation = "vollary table link v1 keys";

using SymmetricKey = std::array<unsigned char, keyLength>;
using Nonce = std::array<unsigned char, nonceLength>;

struct PublicKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using OwnedKey = std::unique_ptr<EVP_PKEY, PublicKeyDeleter>;
using OwnedContext = std::unique_ptr<EVP_PKEY_CTX, ContextDeleter>;
using OwnedCipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The counter in the last eight bytes, little-endian; the first four stay zero.
Nonce nonceFor(std::uint64_t counter)
{
    Nonce nonce{};
    for (std::size_t index = 0; index < 8; ++index) {
        nonce[4 + index] = static_cast<unsigned char>(counter >> (8 * index));
    }
    return nonce;
}

// The header and outer kind of a sealed frame of `bodyLength` bytes, which the tag covers.
std::string associatedData(std::uint32_t bodyLength)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((bodyLength >> shift) & 0xFFu));
    }
    bytes.push_back(static_cast<char>(FrameKind::sealed));
    return bytes;
}

std::optional<SymmetricKey> sharedSecret(EVP_PKEY* own, const KeyShare& other)
{
    const OwnedKey otherKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, other.data(), other.size()));
    if (!otherKey) {
        return std::nullopt;
    }
    const OwnedContext context(EVP_PKEY_CTX_new(own, nullptr));
    SymmetricKey secret{};
    std::size_t length = secret.size();
    // OpenSSL refuses the all-zero result of a low-order share.
    const bool derived = context && EVP_PKEY_derive_init(context.get()) == 1 &&
                         EVP_PKEY_derive_set_peer(context.get(), otherKey.get()) == 1 &&
                         EVP_PKEY_derive(context.get(), secret.data(), &length) == 1 &&
                         length == secret.size();
    if (!derived) {
        OPENSSL_cleanse(secret.data(), secret.size());
        return std::nullopt;
    }
    return secret;
}

// HKDF-SHA256: the key material is the shared secret followed by the code, the salt both shares
// with the host's first.
bool deriveKeys(std::string_view keyMaterial, std::string_view salt,
                std::span<unsigned char> output)
{
    const OwnedContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    std::size_t length = output.size();
    return context && EVP_PKEY_derive_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set1_hkdf_salt(context.get(), bytesOf(salt),
                                       static_cast<int>(salt.size())) == 1 &&
           EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytesOf(keyMaterial),
                                      static_cast<int>(keyMaterial.size())) == 1 &&
           EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytesOf(keyInformation),
                                       static_cast<int>(keyInformation.size())) == 1 &&
           EVP_PKEY_derive(context.get(), output.data(), &length) == 1 && length == output.size();
}

enum class CipherDirection { encrypt, decrypt };

// One ChaCha20-Poly1305 pass over `input` into `output` (the same length). On encryption the
// tag is written to `tag`; on decryption it is checked against it.
bool runCipher(CipherDirection direction, const SymmetricKey& key, const Nonce& nonce,
               std::string_view associated, std::string_view input, unsigned char* output,
               unsigned char* tag)
{
    const OwnedCipherContext context(EVP_CIPHER_CTX_new());
    const int encrypting = direction == CipherDirection::encrypt ? 1 : 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr,
                          encrypting) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), encrypting) !=
            1) {
        return false;
    }
    int length = 0;
    if (EVP_CipherUpdate(context.get(), nullptr, &length, bytesOf(associated),
                         static_cast<int>(associated.size())) != 1 ||
        EVP_CipherUpdate(context.get(), output, &length, bytesOf(input),
                         static_cast<int>(input.size())) != 1) {
        return false;
    }
    if (direction == CipherDirection::decrypt &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, sealTagLength, tag) != 1) {
        return false;
    }
    // Decryption fails here, in constant time, when the tag does not match.
    if (EVP_CipherFinal_ex(context.get(), output + length, &length) != 1) {
        return false;
    }
    return direction == CipherDirection::decrypt ||
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, sealTagLength, tag) == 1;
}

} // namespace

struct KeyPair::PrivateKey {
    OwnedKey key;
};

KeyPair::KeyPair(std::shared_ptr<PrivateKey> privateKey, const KeyShare& publicShare)
    : m_privateKey(std::move(privateKey))
    , m_publicShare(publicShare)
{
}

namespace {

std::optional<KeyShare> publicShareOf(EVP_PKEY* key)
{
    KeyShare share{};
    std::size_t length = share.size();
    if (EVP_PKEY_get_raw_public_key(key, share.data(), &length) != 1 || length != share.size()) {
        return std::nullopt;
    }
    return share;
}

} // namespace

std::optional<KeyPair> KeyPair::generate()
{
    const OwnedContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1) {
        return std::nullopt;
    }
    auto privateKey = std::make_shared<PrivateKey>(PrivateKey{OwnedKey(generated)});
    const std::optional<KeyShare> share = publicShareOf(generated);
    if (!share) {
        return std::nullopt;
    }
    return KeyPair(std::move(privateKey), *share);
}

std::optional<KeyPair> KeyPair::fromPrivateBytes(std::span<const unsigned char, 32> bytes)
{
    OwnedKey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes.data(), bytes.size()));
    if (!key) {
        return std::nullopt;
    }
    const std::optional<KeyShare> share = publicShareOf(key.get());
    if (!share) {
        return std::nullopt;
    }
    return KeyPair(std::make_shared<PrivateKey>(PrivateKey{std::move(key)}), *share);
}

struct FrameSeal::Keys {
    SymmetricKey sending{};
    SymmetricKey receiving{};
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

    ~Keys()
    {
        OPENSSL_cleanse(sending.data(), sending.size());
        OPENSSL_cleanse(receiving.data(), receiving.size());
    }
};

FrameSeal::FrameSeal(std::unique_ptr<Keys> keys)
    : m_keys(std::move(keys))
{
}

FrameSeal::FrameSeal(FrameSeal&&) noexcept = default;
FrameSeal& FrameSeal::operator=(FrameSeal&&) noexcept = default;
FrameSeal::~FrameSeal() = default;

std::optional<FrameSeal> FrameSeal::derive(const KeyPair& own, const KeyShare& other,
                                           LinkSide ownSide, std::string_view pairingCode)
{
    std::optional<SymmetricKey> secret = sharedSecret(own.m_privateKey->key.get(), other);
    if (!secret) {
        return std::nullopt;
    }
    const bool isHost = ownSide == LinkSide::host;
    const KeyShare& hostShare = isHost ? own.publicShare() : other;
    const KeyShare& joinerShare = isHost ? other : own.publicShare();
    std::string salt(hostShare.begin(), hostShare.end());
    salt.append(joinerShare.begin(), joinerShare.end());
    std::string keyMaterial(secret->begin(), secret->end());
    keyMaterial.append(pairingCode);
    OPENSSL_cleanse(secret->data(), secret->size());

    std::array<unsigned char, 2 * keyLength> material{};
    const bool derived = deriveKeys(keyMaterial, salt, material);
    OPENSSL_cleanse(keyMaterial.data(), keyMaterial.size());
    if (!derived) {
        OPENSSL_cleanse(material.data(), material.size());
        return std::nullopt;
    }
    // The first key seals what the host sends, the second what the joining table sends.
    auto keys = std::make_unique<Keys>();
    const auto hostToJoiner = material.begin();
    const auto joinerToHost = material.begin() + keyLength;
    std::copy_n(isHost ? hostToJoiner : joinerToHost, keyLength, keys->sending.begin());
    std::copy_n(isHost ? joinerToHost : hostToJoiner, keyLength, keys->receiving.begin());
    OPENSSL_cleanse(material.data(), material.size());
    return FrameSeal(std::move(keys));
}

std::optional<std::string> FrameSeal::seal(FrameKind kind, std::string_view payload)
{
    if (payload.size() > maxSealedPayloadLength ||
        m_keys->sent == std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    std::string plain;
    plain.reserve(1 + payload.size());
    plain.push_back(static_cast<char>(kind));
    plain.append(payload);

    const auto bodyLength = static_cast<std::uint32_t>(1 + plain.size() + sealTagLength);
    std::string frame = associatedData(bodyLength);
    const std::size_t cipherStart = frame.size();
    frame.resize(cipherStart + plain.size() + sealTagLength);
    auto* output = reinterpret_cast<unsigned char*>(frame.data() + cipherStart);
    const bool sealed = runCipher(CipherDirection::encrypt, m_keys->sending, nonceFor(m_keys->sent),
                                  std::string_view(frame).substr(0, cipherStart), plain, output,
                                  output + plain.size());
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!sealed) {
        return std::nullopt;
    }
    ++m_keys->sent;
    return frame;
}

std::optional<Frame> FrameSeal::open(const Frame& frame)
{
    if (frame.kind != FrameKind::sealed || frame.payload.size() < sealOverhead ||
        m_keys->received == std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    const std::size_t cipherLength = frame.payload.size() - sealTagLength;
    std::array<unsigned char, sealTagLength> tag{};
    std::copy_n(bytesOf(frame.payload) + cipherLength, sealTagLength, tag.begin());
    std::string plain(cipherLength, '\0');
    const bool opened =
        runCipher(CipherDirection::decrypt, m_keys->receiving, nonceFor(m_keys->received),
                  associatedData(static_cast<std::uint32_t>(1 + frame.payload.size())),
                  std::string_view(frame.payload).substr(0, cipherLength),
                  reinterpret_cast<unsigned char*>(plain.data()), tag.data());
    if (!opened) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    ++m_keys->received;
    return Frame{.kind = static_cast<FrameKind>(static_cast<unsigned char>(plain.front())),
                 .payload = plain.substr(1)};
}

std::optional<Frame> FrameSeal::open(std::string_view sealedFrame)
{
    if (sealedFrame.size() < frameHeaderLength) {
        return std::nullopt;
    }
    const FrameHeader header = decodeFrameHeader(
        std::span<const unsigned char, frameHeaderLength>(bytesOf(sealedFrame), frameHeaderLength));
    const std::string_view body = sealedFrame.substr(frameHeaderLength);
    if (header.body != FrameBody::readable || header.length != body.size()) {
        return std::nullopt;
    }
    const std::optional<Frame> frame = decodeFrameBody(body);
    if (!frame) {
        return std::nullopt;
    }
    return open(*frame);
}

std::optional<KeyShare> decodeKeyShare(std::string_view payload)
{
    if (payload.size() != keyShareLength) {
        return std::nullopt;
    }
    KeyShare share{};
    std::copy_n(bytesOf(payload), keyShareLength, share.begin());
    return share;
}

} // namespace platform::session
