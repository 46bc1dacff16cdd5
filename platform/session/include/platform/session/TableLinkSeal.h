#pragma once

// What keeps a table link connection private and tells a table that knows the pairing code from
// one that does not. Each end draws a fresh X25519 key share per connection; the host sends its
// share first, the joining table answers with its own and a first sealed frame. The keys come
// from HKDF-SHA256 over the shared secret and the pairing code, salted with both shares, so
// every connection has keys of its own and only a table holding the code can seal or open a
// frame. Every frame after the key shares is sealed with ChaCha20-Poly1305 under a counter of
// its own direction, so a frame changed, dropped, replayed or reordered does not open.
//
//   keyShare  host to joiner, first frame: the host's public share (32 bytes).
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
inline constexpr std::size_t sealTagLength = 16;
// The inner kind and the tag.
inline constexpr std::size_t sealOverhead = 1 + sealTagLength;
// The longest payload a sealed frame carries: its outer kind and the overhead take the rest.
inline constexpr std::size_t maxSealedPayloadLength = maxFrameLength - 1 - sealOverhead;

using KeyShare = std::array<unsigned char, keyShareLength>;

// Which end of a connection a table is.
enum class LinkSide { host, joiner };

// One end's X25519 key for one connection; the private half never leaves it.
class KeyPair {
public:
    // Nothing when the random source or the library fails.
    static std::optional<KeyPair> generate();
    // A key from known private bytes, for tests and the fuzzer.
    static std::optional<KeyPair> fromPrivateBytes(std::span<const unsigned char, 32> bytes);

    const KeyShare& publicShare() const { return m_publicShare; }

    struct PrivateKey;

private:
    friend class FrameSeal;
    KeyPair(std::shared_ptr<PrivateKey> privateKey, const KeyShare& publicShare);

    std::shared_ptr<PrivateKey> m_privateKey;
    KeyShare m_publicShare{};
};

class FrameSeal {
public:
    // The seal of one end of a connection. Nothing when the other share is unusable (a low-order
    // point gives no shared secret) or the library fails. A wrong code gives a seal too: its
    // frames just never open at the other end.
    static std::optional<FrameSeal> derive(const KeyPair& own, const KeyShare& other,
                                           LinkSide ownSide, std::string_view pairingCode);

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

// The keyShare frame's payload; nothing unless it is exactly one share.
std::optional<KeyShare> decodeKeyShare(std::string_view payload);

} // namespace platform::session
