#pragma once

// CPace, the balanced password-authenticated key exchange of the CFRG (draft-irtf-cfrg-cpace,
// revision 21), in its suite over ristretto255 with SHA-512. Both parties derive a generator from
// the shared low-entropy secret (PRS), the channel identifier (CI) and the session id (sid), send
// one share each, Y = y·G, and hash the shared point K = y·Y' with the session id and both
// shares into the intermediate session key (ISK). Only a party that ran the exchange, with a
// scalar of its own, learns anything about the secret, and then only whether its one guess was
// right: a recorded exchange, or one a man in the middle completed, tests no other secret.
//
// The byte strings are the draft's, so that its test vectors check them: the generator string
// lv_cat(DSI, PRS, zero padding, CI, sid) with DSI "CPaceRistretto255", its SHA-512 mapped to the
// group with ristretto255's element derivation, scalars drawn uniformly from 1 to the group order
// less one, shares that do not decode or give the identity refused, and the ISK as SHA-512 of
// lv_cat("CPaceRistretto255_ISK", sid, K) followed by the initiator-responder transcript
// lv_cat(Ya, ADa) || lv_cat(Yb, ADb). K itself never leaves this module.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::crypto {

inline constexpr std::size_t cpaceElementLength = 32;
inline constexpr std::size_t cpaceScalarLength = 32;
inline constexpr std::size_t cpaceSessionKeyLength = 64;

// A group element in its public encoding.
using CpaceElement = std::array<std::uint8_t, cpaceElementLength>;
// A scalar, little-endian.
using CpaceScalar = std::array<std::uint8_t, cpaceScalarLength>;
using CpaceSessionKey = std::array<std::uint8_t, cpaceSessionKeyLength>;

// What both parties must hold alike for their keys to match.
struct CpaceInputs {
    std::span<const std::uint8_t> passwordString;
    std::span<const std::uint8_t> channelIdentifier;
    std::span<const std::uint8_t> sessionIdentifier;
};

// The bytes after their length in LEB128 (the draft's prepend_len).
std::vector<std::uint8_t> cpacePrependLength(std::span<const std::uint8_t> bytes);
// Each part after its length, in order (lv_cat).
std::vector<std::uint8_t>
cpaceLengthValueConcatenation(std::initializer_list<std::span<const std::uint8_t>> parts);
// generator_string(G.DSI, PRS, CI, sid, 128): the padding fills SHA-512's first block, so the
// time to hash it does not depend on the length of a short secret.
std::vector<std::uint8_t> cpaceGeneratorString(const CpaceInputs& inputs);
// calculate_generator, encoded; nothing when the library cannot start.
std::optional<CpaceElement> cpaceGenerator(const CpaceInputs& inputs);
// scalar_mult_vfy: y·X, or nothing for an X that does not decode to a group element or a product
// that is the identity, both of which end the exchange.
std::optional<CpaceElement> cpaceScalarMultiplyVerified(const CpaceScalar& scalar,
                                                        const CpaceElement& element);
// transcript_ir, for a protocol where the initiator always speaks first.
std::vector<std::uint8_t> cpaceInitiatorResponderTranscript(
    std::span<const std::uint8_t> initiatorShare, std::span<const std::uint8_t> initiatorData,
    std::span<const std::uint8_t> responderShare, std::span<const std::uint8_t> responderData);
// The ISK from the session id, the shared point and the transcript.
CpaceSessionKey cpaceIntermediateSessionKey(std::span<const std::uint8_t> sessionIdentifier,
                                            const CpaceElement& sharedPoint,
                                            std::span<const std::uint8_t> transcript);

enum class CpaceRole { initiator, responder };

// One party of one exchange. It keeps the secret scalar, wiped when the party ends, and never
// hands it or K out. Each exchange needs a party of its own: a scalar must not serve twice.
class CpaceParty {
public:
    // A fresh scalar and the share it makes for these inputs; nothing when the library cannot
    // start. `ownData` is this party's associated data (ADa or ADb), sent in the clear with the
    // share.
    static std::optional<CpaceParty> start(CpaceRole role, const CpaceInputs& inputs,
                                           std::span<const std::uint8_t> ownData);
    // The same with a known scalar, for known-answer tests and fuzzers; nothing for a scalar
    // that makes no usable share.
    static std::optional<CpaceParty> startWithScalar(CpaceRole role, const CpaceInputs& inputs,
                                                     std::span<const std::uint8_t> ownData,
                                                     const CpaceScalar& scalar);

    CpaceParty(const CpaceParty&) = delete;
    CpaceParty& operator=(const CpaceParty&) = delete;
    CpaceParty(CpaceParty&&) noexcept;
    CpaceParty& operator=(CpaceParty&&) noexcept;
    ~CpaceParty();

    CpaceRole role() const;
    const CpaceElement& share() const;

    // The ISK once the other party's share and associated data arrived; nothing when that share
    // is refused (it does not decode or gives the identity).
    std::optional<CpaceSessionKey> finish(const CpaceElement& otherShare,
                                          std::span<const std::uint8_t> otherData) const;

private:
    struct State;
    explicit CpaceParty(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace platform::crypto
