#pragma once

// The pieces a sealed channel is built from: X25519 key agreement, HKDF-SHA256 key derivation,
// ChaCha20-Poly1305 under a per-direction message counter, and a window that refuses counters
// already seen. The salts, information strings and framing are the caller's: each wire format
// binds its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::crypto {

inline constexpr std::size_t symmetricKeyLength = 32;
inline constexpr std::size_t x25519KeyLength = 32;
inline constexpr std::size_t sealTagLength = 16;
inline constexpr std::size_t sealNonceLength = 12;

using SymmetricKey = std::array<std::uint8_t, symmetricKeyLength>;
using X25519PublicKey = std::array<std::uint8_t, x25519KeyLength>;
using SealNonce = std::array<std::uint8_t, sealNonceLength>;

// Overwrites secret bytes in a way the compiler may not drop.
void wipeSecret(std::span<std::uint8_t> bytes);

// One X25519 key; the private half never leaves it.
class X25519KeyPair {
public:
    // Nothing when the random source or the library fails.
    static std::optional<X25519KeyPair> generate();
    // A key from known private bytes, for tests and fuzzers.
    static std::optional<X25519KeyPair>
    fromPrivateBytes(std::span<const std::uint8_t, x25519KeyLength> bytes);

    const X25519PublicKey& publicKey() const { return m_publicKey; }

    // Nothing for a remote key that gives no usable secret: the all-zero result of a
    // low-order point is refused.
    std::optional<SymmetricKey> sharedSecret(const X25519PublicKey& remoteKey) const;

private:
    struct PrivateKey;
    X25519KeyPair(std::shared_ptr<PrivateKey> privateKey, const X25519PublicKey& publicKey);

    std::shared_ptr<PrivateKey> m_privateKey;
    X25519PublicKey m_publicKey{};
};

// HKDF-SHA256 (RFC 5869) filling `output`; false when the library fails.
bool hkdfSha256(std::span<const std::uint8_t> keyMaterial, std::span<const std::uint8_t> salt,
                std::span<const std::uint8_t> information, std::span<std::uint8_t> output);

// ChaCha20-Poly1305 (RFC 8439) under any nonce; `output` takes the ciphertext and then the tag:
// plain.size() + sealTagLength bytes. A nonce must never repeat under one key.
bool sealWithNonce(const SymmetricKey& key, const SealNonce& nonce,
                   std::span<const std::uint8_t> associated, std::span<const std::uint8_t> plain,
                   std::span<std::uint8_t> output);
// The reverse, from ciphertext and tag into sealed.size() - sealTagLength bytes of `output`;
// false, in constant time, when the tag does not match.
bool openWithNonce(const SymmetricKey& key, const SealNonce& nonce,
                   std::span<const std::uint8_t> associated, std::span<const std::uint8_t> sealed,
                   std::span<std::uint8_t> output);

// The same under the nonce of four zero bytes and then `counter`, little-endian, so a counter
// that never repeats under one key gives a nonce that never does.
bool sealWithCounter(const SymmetricKey& key, std::uint64_t counter,
                     std::span<const std::uint8_t> associated, std::span<const std::uint8_t> plain,
                     std::span<std::uint8_t> output);
bool openWithCounter(const SymmetricKey& key, std::uint64_t counter,
                     std::span<const std::uint8_t> associated, std::span<const std::uint8_t> sealed,
                     std::span<std::uint8_t> output);

// The counters of the last `length` messages received out of order, as over datagrams. A
// counter is remembered only once its message has been authenticated, so a forged one never
// closes the window to the real message.
class ReplayWindow {
public:
    static constexpr std::size_t length = 64;

    bool isFresh(std::uint64_t counter) const;
    void remember(std::uint64_t counter);

private:
    std::uint64_t m_highest = 0;
    std::uint64_t m_seenBits = 0;
};

} // namespace platform::crypto
