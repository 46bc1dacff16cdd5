#pragma once

// What keeps a table link connection private and tells a table that knows the pairing code from
// one that does not: CPace, the balanced password-authenticated key exchange, over ristretto255
// (platform/crypto/Cpace.h), with the host as initiator and the joining table as responder.
// The host sends a fresh session id and its share first; the joining table answers with its own
// share and a first sealed frame. Each share is a fresh scalar times a generator that only the
// code, the channel identifier and the session id make, so the shares and everything sealed under
// them tell a table that does not hold a scalar of this connection nothing about the code: a
// recorded connection tests no code, and one a man in the middle completed tests only the one
// code it played with. The keys come from HKDF-SHA256 over CPace's session key, salted with both
// shares, so every connection has keys of its own. Every frame after the key shares is sealed
// with ChaCha20-Poly1305 under a counter of its own direction, so a frame changed, dropped,
// replayed or reordered does not open.
//
// The session id is the host's: 16 random bytes it draws for each connection and sends in the
// clear before its share. CPace wants one both ends hold before the exchange and that never
// repeats; the joining table cannot add to it without a round trip more, since the host speaks
// first, and a host that repeats or chooses one gains nothing: each connection still tests one
// code. The channel identifier names the protocol and the two roles, host first; it binds no
// address, since the two ends of a connection through a translating router see different ones.
// Neither side sends associated data.
//
//   keyShare  host to joiner, first frame: the session id (16 bytes), then the host's share
//             (32 bytes).
//   hello     joiner to host, first frame: the joining table's share (32 bytes), then its first
//             sealed frame.
//   sealed    either way: the inner frame's kind and payload, encrypted, then the 16-byte tag;
//             the frame's header and kind are authenticated with it.
//
// Pure functions on bytes, so that the fuzzer reads what a socket reads.

#include "platform/session/TableLinkFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::session {

inline constexpr std::size_t keyShareLength = 32;
inline constexpr std::size_t sessionIdLength = 16;
inline constexpr std::size_t keyScalarLength = 32;
// The keyShare frame's payload.
inline constexpr std::size_t hostKeyShareLength = sessionIdLength + keyShareLength;
inline constexpr std::size_t sealTagLength = 16;
// The inner kind and the tag.
inline constexpr std::size_t sealOverhead = 1 + sealTagLength;
// The longest payload a sealed frame carries: its outer kind and the overhead take the rest.
inline constexpr std::size_t maxSealedPayloadLength = maxFrameLength - 1 - sealOverhead;

using KeyShare = std::array<unsigned char, keyShareLength>;
using SessionId = std::array<unsigned char, sessionIdLength>;
using KeyScalar = std::array<unsigned char, keyScalarLength>;

// Which end of a connection a table is.
enum class LinkSide { host, joiner };

// What the host's first frame carries.
struct HostKeyShare {
    SessionId sessionId{};
    KeyShare share{};
};

// One end's part of the exchange for one connection, under one code; the scalar never leaves
// it and is wiped with it.
class KeyPair {
public:
    // The host's, for a connection it accepted: a fresh session id and scalar. Nothing when the
    // random source or the library fails.
    static std::optional<KeyPair> generate(std::string_view pairingCode);
    // The joining table's, for the session id of the host's key share.
    static std::optional<KeyPair> generate(std::string_view pairingCode,
                                           const SessionId& sessionId);
    // A key from a known scalar, for tests and the fuzzer; nothing for a scalar that makes no
    // usable share.
    static std::optional<KeyPair> fromScalar(LinkSide side, std::string_view pairingCode,
                                             const SessionId& sessionId, const KeyScalar& scalar);

    LinkSide side() const { return m_side; }
    const SessionId& sessionId() const { return m_sessionId; }
    const KeyShare& publicShare() const { return m_publicShare; }
    // The keyShare frame's payload: the session id, then the share.
    std::string keySharePayload() const;

    struct Secret;

private:
    friend class FrameSeal;
    KeyPair(std::shared_ptr<const Secret> secret, LinkSide side, const SessionId& sessionId,
            const KeyShare& publicShare);
    // A fresh scalar when `scalar` is null.
    static std::optional<KeyPair> start(LinkSide side, std::string_view pairingCode,
                                        const SessionId& sessionId, const KeyScalar* scalar);

    std::shared_ptr<const Secret> m_secret;
    LinkSide m_side = LinkSide::host;
    SessionId m_sessionId{};
    KeyShare m_publicShare{};
};

class FrameSeal {
public:
    // The seal of one end of a connection, once the other end's share arrived. Nothing when that
    // share is refused (it does not decode to a group element, or gives the identity) or the
    // library fails. A wrong code gives a seal too: its frames just never open at the other end.
    static std::optional<FrameSeal> derive(const KeyPair& own, const KeyShare& other);

    FrameSeal(const FrameSeal&) = delete;
    FrameSeal& operator=(const FrameSeal&) = delete;
    FrameSeal(FrameSeal&&) noexcept;
    FrameSeal& operator=(FrameSeal&&) noexcept;
    ~FrameSeal();

    // The whole sealed frame, header included, and the next counter; nothing when the payload
    // is longer than maxSealedPayloadLength or the counter is spent.
    std::optional<std::string> seal(FrameKind kind, std::string_view payload);
    // The inner frame of the other end's next sealed frame, given whole; nothing when it does not
    // open, which leaves the counter where it was.
    std::optional<Frame> open(std::string_view sealedFrame);
    // The same for a frame already read: its kind must be sealed.
    std::optional<Frame> open(const Frame& frame);

private:
    struct Keys;
    explicit FrameSeal(std::unique_ptr<Keys> keys);

    std::unique_ptr<Keys> m_keys;
};

// The keyShare frame's payload; nothing unless it is exactly a session id and a share.
std::optional<HostKeyShare> decodeHostKeyShare(std::string_view payload);
// One share; nothing unless the payload is exactly one.
std::optional<KeyShare> decodeKeyShare(std::string_view payload);

} // namespace platform::session
