#include "platform/session/TableLinkSeal.h"

#include "platform/crypto/SealedChannelCrypto.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace platform::session {

namespace {

constexpr std::string_view keyInformation = "vollary table link v1 keys";

using crypto::SymmetricKey;

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<std::uint8_t> writableBytesOf(std::string& text)
{
    return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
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

} // namespace

struct KeyPair::PrivateKey {
    crypto::X25519KeyPair key;
};

KeyPair::KeyPair(std::shared_ptr<PrivateKey> privateKey, const KeyShare& publicShare)
    : m_privateKey(std::move(privateKey))
    , m_publicShare(publicShare)
{
}

namespace {

std::shared_ptr<KeyPair::PrivateKey> privateKeyOf(std::optional<crypto::X25519KeyPair> key)
{
    if (!key) {
        return nullptr;
    }
    return std::make_shared<KeyPair::PrivateKey>(KeyPair::PrivateKey{std::move(*key)});
}

} // namespace

std::optional<KeyPair> KeyPair::generate()
{
    std::shared_ptr<PrivateKey> privateKey = privateKeyOf(crypto::X25519KeyPair::generate());
    if (!privateKey) {
        return std::nullopt;
    }
    const KeyShare share = privateKey->key.publicKey();
    return KeyPair(std::move(privateKey), share);
}

std::optional<KeyPair> KeyPair::fromPrivateBytes(std::span<const unsigned char, 32> bytes)
{
    std::shared_ptr<PrivateKey> privateKey =
        privateKeyOf(crypto::X25519KeyPair::fromPrivateBytes(bytes));
    if (!privateKey) {
        return std::nullopt;
    }
    const KeyShare share = privateKey->key.publicKey();
    return KeyPair(std::move(privateKey), share);
}

struct FrameSeal::Keys {
    SymmetricKey sending{};
    SymmetricKey receiving{};
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

    ~Keys()
    {
        crypto::wipeSecret(sending);
        crypto::wipeSecret(receiving);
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
    std::optional<SymmetricKey> secret = own.m_privateKey->key.sharedSecret(other);
    if (!secret) {
        return std::nullopt;
    }
    // HKDF-SHA256: the key material is the shared secret followed by the code, the salt both
    // shares with the host's first.
    const bool isHost = ownSide == LinkSide::host;
    const KeyShare& hostShare = isHost ? own.publicShare() : other;
    const KeyShare& joinerShare = isHost ? other : own.publicShare();
    std::vector<std::uint8_t> salt(hostShare.begin(), hostShare.end());
    salt.insert(salt.end(), joinerShare.begin(), joinerShare.end());
    std::vector<std::uint8_t> keyMaterial(secret->begin(), secret->end());
    const std::span<const std::uint8_t> code = bytesOf(pairingCode);
    keyMaterial.insert(keyMaterial.end(), code.begin(), code.end());
    crypto::wipeSecret(*secret);

    std::array<std::uint8_t, 2 * crypto::symmetricKeyLength> material{};
    const bool derived = crypto::hkdfSha256(keyMaterial, salt, bytesOf(keyInformation), material);
    crypto::wipeSecret(keyMaterial);
    if (!derived) {
        crypto::wipeSecret(material);
        return std::nullopt;
    }
    // The first key seals what the host sends, the second what the joining table sends.
    auto keys = std::make_unique<Keys>();
    const auto hostToJoiner = material.begin();
    const auto joinerToHost = material.begin() + crypto::symmetricKeyLength;
    std::copy_n(isHost ? hostToJoiner : joinerToHost, crypto::symmetricKeyLength,
                keys->sending.begin());
    std::copy_n(isHost ? joinerToHost : hostToJoiner, crypto::symmetricKeyLength,
                keys->receiving.begin());
    crypto::wipeSecret(material);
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
    const bool sealed =
        crypto::sealWithCounter(m_keys->sending, m_keys->sent, bytesOf(frame).first(cipherStart),
                                bytesOf(plain), writableBytesOf(frame).subspan(cipherStart));
    crypto::wipeSecret(writableBytesOf(plain));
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
    std::string plain(frame.payload.size() - sealTagLength, '\0');
    const bool opened = crypto::openWithCounter(
        m_keys->receiving, m_keys->received,
        bytesOf(associatedData(static_cast<std::uint32_t>(1 + frame.payload.size()))),
        bytesOf(frame.payload), writableBytesOf(plain));
    if (!opened) {
        crypto::wipeSecret(writableBytesOf(plain));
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
    const FrameHeader header = decodeFrameHeader(std::span<const unsigned char, frameHeaderLength>(
        bytesOf(sealedFrame).data(), frameHeaderLength));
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
    std::copy_n(bytesOf(payload).data(), keyShareLength, share.begin());
    return share;
}

} // namespace platform::session
