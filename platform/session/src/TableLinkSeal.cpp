/*
 * Makes the keys of a paired link and seals and opens frames with them. KeyPair runs one side of a
 * CPace exchange bound to the pairing code and a session identifier, and its public share goes to
 * the other table. FrameSeal::derive finishes the exchange with the other table's share and
 * expands the session key with HKDF-SHA256 into one key for each direction. Each FrameSeal keeps
 * its own counts of frames sealed and opened, hands them to the cipher and advances them only on
 * success. Key material is wiped once it has been used or has failed.
 */
#include "platform/session/TableLinkSeal.h"

#include "platform/crypto/Cpace.h"
#include "platform/crypto/RandomBytes.h"
#include "platform/crypto/SealedChannelCrypto.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace platform::session {

namespace {

constexpr std::string_view keyInformation = "vollary table link v2 keys";
constexpr std::string_view hostName = "vollary table link v2 host";
constexpr std::string_view joinerName = "vollary table link v2 joiner";

using crypto::SymmetricKey;

// Views the text's bytes without copying, so the span is valid only while the text is.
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
    // Least significant byte first: a body of 300 bytes (0x012C) gives 2C 01 00 00, followed by
    // the sealed kind byte, five bytes in all.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((bodyLength >> shift) & 0xFFu));
    }
    bytes.push_back(static_cast<char>(FrameKind::sealed));
    return bytes;
}

} // namespace

// Held through a pointer to const shared by every copy of a KeyPair, so copies use one CPace
// party.
struct KeyPair::Secret {
    crypto::CpaceParty party;
};

KeyPair::KeyPair(std::shared_ptr<const Secret> secret, LinkSide side, const SessionId& sessionId,
                 const KeyShare& publicShare)
    : m_secret(std::move(secret))
    , m_side(side)
    , m_sessionId(sessionId)
    , m_publicShare(publicShare)
{
}

namespace {

// The channel identifier: the protocol's two roles, the initiator's first.
const std::vector<std::uint8_t>& channelIdentifier()
{
    // Built once, on the first call; initialising a function-local static is thread-safe in C++.
    static const std::vector<std::uint8_t> identifier =
        crypto::cpaceLengthValueConcatenation({bytesOf(hostName), bytesOf(joinerName)});
    return identifier;
}

crypto::CpaceInputs cpaceInputs(std::string_view pairingCode, const SessionId& sessionId)
{
    return {.passwordString = bytesOf(pairingCode),
            .channelIdentifier = channelIdentifier(),
            .sessionIdentifier = sessionId};
}

crypto::CpaceRole roleOf(LinkSide side)
{
    // The host is the initiator, the role whose name comes first in channelIdentifier.
    return side == LinkSide::host ? crypto::CpaceRole::initiator : crypto::CpaceRole::responder;
}

} // namespace

std::optional<KeyPair> KeyPair::start(LinkSide side, std::string_view pairingCode,
                                      const SessionId& sessionId, const KeyScalar* scalar)
{
    const crypto::CpaceInputs inputs = cpaceInputs(pairingCode, sessionId);
    // Given a scalar, the party starts from it; without one, CpaceParty::start is left to choose
    // its own.
    std::optional<crypto::CpaceParty> party =
        scalar ? crypto::CpaceParty::startWithScalar(roleOf(side), inputs, {}, *scalar)
               : crypto::CpaceParty::start(roleOf(side), inputs, {});
    if (!party) {
        return std::nullopt;
    }
    // The share is read before the party is moved into the Secret.
    const KeyShare share = party->share();
    return KeyPair(std::make_shared<const Secret>(Secret{std::move(*party)}), side, sessionId,
                   share);
}

std::optional<KeyPair> KeyPair::generate(std::string_view pairingCode)
{
    SessionId sessionId{};
    // The host draws a fresh session identifier each time; if the random source fails, no key pair
    // is made.
    if (!crypto::fillWithRandomBytes(sessionId)) {
        return std::nullopt;
    }
    return start(LinkSide::host, pairingCode, sessionId, nullptr);
}

std::optional<KeyPair> KeyPair::generate(std::string_view pairingCode, const SessionId& sessionId)
{
    // The joining table takes the session identifier the host sent with its share.
    return start(LinkSide::joiner, pairingCode, sessionId, nullptr);
}

std::optional<KeyPair> KeyPair::fromScalar(LinkSide side, std::string_view pairingCode,
                                           const SessionId& sessionId, const KeyScalar& scalar)
{
    return start(side, pairingCode, sessionId, &scalar);
}

std::string KeyPair::keySharePayload() const
{
    // The session identifier followed by the public share, the layout decodeHostKeyShare reads
    // back.
    std::string payload(m_sessionId.begin(), m_sessionId.end());
    payload.append(m_publicShare.begin(), m_publicShare.end());
    return payload;
}

struct FrameSeal::Keys {
    SymmetricKey sending{};
    SymmetricKey receiving{};
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

    ~Keys()
    {
        // Both keys are wiped whenever a FrameSeal's Keys is destroyed, whether after use or after
        // a move.
        crypto::wipeSecret(sending);
        crypto::wipeSecret(receiving);
    }
};

FrameSeal::FrameSeal(std::unique_ptr<Keys> keys)
    : m_keys(std::move(keys))
{
}

// Defaulted here rather than in the header because Keys is complete only in this file.
FrameSeal::FrameSeal(FrameSeal&&) noexcept = default;
FrameSeal& FrameSeal::operator=(FrameSeal&&) noexcept = default;
FrameSeal::~FrameSeal() = default;

std::optional<FrameSeal> FrameSeal::derive(const KeyPair& own, const KeyShare& other)
{
    std::optional<crypto::CpaceSessionKey> sessionKey = own.m_secret->party.finish(other, {});
    // A share that CPace will not finish with gives no seal.
    if (!sessionKey) {
        return std::nullopt;
    }
    // HKDF-SHA256: the key material is CPace's session key, the salt both shares with the
    // host's first.
    const bool isHost = own.side() == LinkSide::host;
    // Choosing by role rather than by own and other gives both tables the same salt, and so the
    // same key material.
    const KeyShare& hostShare = isHost ? own.publicShare() : other;
    const KeyShare& joinerShare = isHost ? other : own.publicShare();
    std::vector<std::uint8_t> salt(hostShare.begin(), hostShare.end());
    salt.insert(salt.end(), joinerShare.begin(), joinerShare.end());

    std::array<std::uint8_t, 2 * crypto::symmetricKeyLength> material{};
    const bool derived = crypto::hkdfSha256(*sessionKey, salt, bytesOf(keyInformation), material);
    crypto::wipeSecret(*sessionKey);
    if (!derived) {
        crypto::wipeSecret(material);
        return std::nullopt;
    }
    // The first key seals what the host sends, the second what the joining table sends.
    auto keys = std::make_unique<Keys>();
    const auto hostToJoiner = material.begin();
    const auto joinerToHost = material.begin() + crypto::symmetricKeyLength;
    // The host sends with the first half and receives with the second; the joining table does the
    // reverse, so each side's sending key is the other's receiving key.
    std::copy_n(isHost ? hostToJoiner : joinerToHost, crypto::symmetricKeyLength,
                keys->sending.begin());
    std::copy_n(isHost ? joinerToHost : hostToJoiner, crypto::symmetricKeyLength,
                keys->receiving.begin());
    crypto::wipeSecret(material);
    return FrameSeal(std::move(keys));
}

std::optional<std::string> FrameSeal::seal(FrameKind kind, std::string_view payload)
{
    // At the largest count sealing is refused, so the count never wraps back to zero.
    if (payload.size() > maxSealedPayloadLength ||
        m_keys->sent == std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    std::string plain;
    plain.reserve(1 + payload.size());
    plain.push_back(static_cast<char>(kind));
    plain.append(payload);

    // The outer kind byte, then the inner kind, the payload and the tag: a 10-byte payload makes
    // plain 11 bytes and the body 1 + 11 + sealTagLength.
    const auto bodyLength = static_cast<std::uint32_t>(1 + plain.size() + sealTagLength);
    std::string frame = associatedData(bodyLength);
    // The five bytes already in the frame serve both as its header and as the associated data;
    // ciphertext and tag fill the rest.
    const std::size_t cipherStart = frame.size();
    frame.resize(cipherStart + plain.size() + sealTagLength);
    const bool sealed =
        crypto::sealWithCounter(m_keys->sending, m_keys->sent, bytesOf(frame).first(cipherStart),
                                bytesOf(plain), writableBytesOf(frame).subspan(cipherStart));
    // The plaintext copy is wiped whether sealing succeeded or not.
    crypto::wipeSecret(writableBytesOf(plain));
    if (!sealed) {
        return std::nullopt;
    }
    // The count moves only after a frame is sealed, so a failed seal does not use one up.
    ++m_keys->sent;
    return frame;
}

std::optional<Frame> FrameSeal::open(const Frame& frame)
{
    if (frame.kind != FrameKind::sealed || frame.payload.size() < sealOverhead ||
        m_keys->received == std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    // Everything but the tag; its first byte is the inner kind.
    std::string plain(frame.payload.size() - sealTagLength, '\0');
    const bool opened = crypto::openWithCounter(
        m_keys->receiving, m_keys->received,
        bytesOf(associatedData(static_cast<std::uint32_t>(1 + frame.payload.size()))),
        bytesOf(frame.payload), writableBytesOf(plain));
    if (!opened) {
        crypto::wipeSecret(writableBytesOf(plain));
        return std::nullopt;
    }
    // Like sent, received advances only once a frame has opened.
    ++m_keys->received;
    // An inner kind byte outside FrameKind's named values is carried through unchanged; meaningOf
    // drops such frames.
    return Frame{.kind = static_cast<FrameKind>(static_cast<unsigned char>(plain.front())),
                 .payload = plain.substr(1)};
}

std::optional<Frame> FrameSeal::open(std::string_view sealedFrame)
{
    if (sealedFrame.size() < frameHeaderLength) {
        return std::nullopt;
    }
    // Reads a whole frame off the wire: the header, then the body, which must be readable and
    // exactly as long as the header says; extra or missing bytes refuse it.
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

std::optional<HostKeyShare> decodeHostKeyShare(std::string_view payload)
{
    // Only the exact length is taken, anything shorter or longer is refused.
    if (payload.size() != hostKeyShareLength) {
        return std::nullopt;
    }
    HostKeyShare keyShare;
    // The session identifier first and the share after it, the reverse of keySharePayload's
    // appending.
    std::copy_n(bytesOf(payload).data(), sessionIdLength, keyShare.sessionId.begin());
    std::copy_n(bytesOf(payload).data() + sessionIdLength, keyShareLength, keyShare.share.begin());
    return keyShare;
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
