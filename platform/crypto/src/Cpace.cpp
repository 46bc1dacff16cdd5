/*
 * Runs the CPace exchange with libsodium's ristretto255 and SHA-512, building each byte string
 * with LEB128 length prefixes. A party starts by hashing the generator string to a group point and
 * multiplying it by its scalar to get its share, then keeps the scalar, its share, the session id
 * and its own data in a private State. Finishing multiplies the peer's share by the same scalar,
 * orders both shares and data by role into one transcript, and hashes the ISK. Each function that
 * calls libsodium first checks the one-time library setup; intermediate secrets are zeroed once
 * used.
 */
#include "platform/crypto/Cpace.h"

#include <sodium.h>

#include <string_view>
#include <utility>

namespace platform::crypto {

namespace {

constexpr std::string_view domainSeparator = "CPaceRistretto255";
constexpr std::string_view sessionKeyDomainSeparator = "CPaceRistretto255_ISK";
// SHA-512's input block.
constexpr std::size_t hashBlockLength = 128;

// These tie the header's public lengths to libsodium's, so a mismatch stops the build instead of
// copying the wrong number of bytes.
static_assert(cpaceElementLength == crypto_core_ristretto255_BYTES);
static_assert(cpaceScalarLength == crypto_core_ristretto255_SCALARBYTES);
static_assert(cpaceSessionKeyLength == crypto_hash_sha512_BYTES);
// The element derivation takes exactly one SHA-512 digest, so the generator hash can be passed to
// it directly.
static_assert(crypto_core_ristretto255_HASHBYTES == crypto_hash_sha512_BYTES);

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void wipe(std::span<std::uint8_t> bytes)
{
    sodium_memzero(bytes.data(), bytes.size());
}

// sodium_init picks the implementations for this processor and seeds the random source; it may
// run any number of times, from any thread.
bool librarySetUp()
{
    // The local static runs sodium_init once under thread-safe initialization; a failed start is
    // kept, so every later call also reports false.
    static const bool setUp = sodium_init() >= 0;
    return setUp;
}

// LEB128: seven bits per byte, low bits first, high bit set while more follow. For 300, 300 & 0x7F
// is 0x2C and 300 >> 7 is 2, so the output is 0xAC then 0x02; a length of zero still writes one
// byte 0x00.
void appendLength(std::vector<std::uint8_t>& output, std::size_t length)
{
    do {
        const auto low = static_cast<std::uint8_t>(length & 0x7Fu);
        length >>= 7;
        output.push_back(length == 0 ? low : static_cast<std::uint8_t>(low | 0x80u));
    } while (length != 0);
}

void appendPrefixed(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> bytes)
{
    appendLength(output, bytes.size());
    output.insert(output.end(), bytes.begin(), bytes.end());
}

// Counts the bytes appendLength would write, plus the payload, without writing them; for 200 the
// shifted rest is 1, so 2 + 200 = 202. It must stay in step with appendLength, as the reserve and
// the padding rely on it.
std::size_t prefixedLength(std::size_t length)
{
    std::size_t prefix = 1;
    for (std::size_t rest = length >> 7; rest != 0; rest >>= 7) {
        ++prefix;
    }
    return prefix + length;
}

CpaceSessionKey sha512(std::span<const std::uint8_t> bytes)
{
    CpaceSessionKey digest{};
    crypto_hash_sha512(digest.data(), bytes.data(), bytes.size());
    return digest;
}

} // namespace

std::vector<std::uint8_t> cpacePrependLength(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> output;
    output.reserve(prefixedLength(bytes.size()));
    appendPrefixed(output, bytes);
    return output;
}

std::vector<std::uint8_t>
cpaceLengthValueConcatenation(std::initializer_list<std::span<const std::uint8_t>> parts)
{
    std::vector<std::uint8_t> output;
    for (const std::span<const std::uint8_t> part : parts) {
        appendPrefixed(output, part);
    }
    return output;
}

std::vector<std::uint8_t> cpaceGeneratorString(const CpaceInputs& inputs)
{
    // The domain separator and the secret with their prefixes, plus one byte for the padding's own
    // prefix. For an 8-byte secret: 9 + 18 + 1 = 28, so the padding is 100 zeros and those parts
    // fill 128 bytes exactly; a longer secret gets no padding but still an empty padding part.
    const std::size_t filled =
        prefixedLength(inputs.passwordString.size()) + prefixedLength(domainSeparator.size()) + 1;
    const std::size_t paddingLength = filled < hashBlockLength ? hashBlockLength - filled : 0;
    const std::vector<std::uint8_t> padding(paddingLength, 0);
    return cpaceLengthValueConcatenation({bytesOf(domainSeparator), inputs.passwordString, padding,
                                          inputs.channelIdentifier, inputs.sessionIdentifier});
}

std::optional<CpaceElement> cpaceGenerator(const CpaceInputs& inputs)
{
    if (!librarySetUp()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> generatorString = cpaceGeneratorString(inputs);
    CpaceSessionKey hash = sha512(generatorString);
    // The string and its hash are derived from the secret, so both are zeroed before returning.
    wipe(generatorString);
    CpaceElement generator{};
    crypto_core_ristretto255_from_hash(generator.data(), hash.data());
    wipe(hash);
    return generator;
}

std::optional<CpaceElement> cpaceScalarMultiplyVerified(const CpaceScalar& scalar,
                                                        const CpaceElement& element)
{
    if (!librarySetUp()) {
        return std::nullopt;
    }
    // The library refuses an encoding that is not canonical or not in the group, and a product
    // that is the identity.
    CpaceElement product{};
    if (crypto_scalarmult_ristretto255(product.data(), scalar.data(), element.data()) != 0) {
        return std::nullopt;
    }
    return product;
}

std::vector<std::uint8_t> cpaceInitiatorResponderTranscript(
    std::span<const std::uint8_t> initiatorShare, std::span<const std::uint8_t> initiatorData,
    std::span<const std::uint8_t> responderShare, std::span<const std::uint8_t> responderData)
{
    return cpaceLengthValueConcatenation(
        {initiatorShare, initiatorData, responderShare, responderData});
}

CpaceSessionKey cpaceIntermediateSessionKey(std::span<const std::uint8_t> sessionIdentifier,
                                            const CpaceElement& sharedPoint,
                                            std::span<const std::uint8_t> transcript)
{
    std::vector<std::uint8_t> input = cpaceLengthValueConcatenation(
        {bytesOf(sessionKeyDomainSeparator), sessionIdentifier, sharedPoint});
    // The transcript is already length-value encoded, so it is appended without a prefix of its
    // own.
    input.insert(input.end(), transcript.begin(), transcript.end());
    const CpaceSessionKey key = sha512(input);
    wipe(input);
    return key;
}

// Owns copies of the session id and own data, so the caller's spans need not outlive the party;
// the destructor zeroes the scalar.
struct CpaceParty::State {
    CpaceRole role = CpaceRole::initiator;
    std::vector<std::uint8_t> sessionIdentifier;
    std::vector<std::uint8_t> ownData;
    CpaceScalar scalar{};
    CpaceElement share{};

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { wipe(scalar); }
};

CpaceParty::CpaceParty(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

CpaceParty::CpaceParty(CpaceParty&&) noexcept = default;
CpaceParty& CpaceParty::operator=(CpaceParty&&) noexcept = default;
CpaceParty::~CpaceParty() = default;

std::optional<CpaceParty> CpaceParty::start(CpaceRole role, const CpaceInputs& inputs,
                                            std::span<const std::uint8_t> ownData)
{
    if (!librarySetUp()) {
        return std::nullopt;
    }
    // Uniform from 1 to the group order less one: the draft's alternative to masked random bytes.
    CpaceScalar scalar{};
    crypto_core_ristretto255_scalar_random(scalar.data());
    std::optional<CpaceParty> party = startWithScalar(role, inputs, ownData, scalar);
    // startWithScalar copied the scalar into State, so this local copy is wiped.
    wipe(scalar);
    return party;
}

std::optional<CpaceParty> CpaceParty::startWithScalar(CpaceRole role, const CpaceInputs& inputs,
                                                      std::span<const std::uint8_t> ownData,
                                                      const CpaceScalar& scalar)
{
    const std::optional<CpaceElement> generator = cpaceGenerator(inputs);
    if (!generator) {
        return std::nullopt;
    }
    // A scalar that is zero modulo the group order gives the identity and is refused here, so no
    // party is made.
    const std::optional<CpaceElement> share = cpaceScalarMultiplyVerified(scalar, *generator);
    if (!share) {
        return std::nullopt;
    }
    auto state = std::make_unique<State>();
    state->role = role;
    state->sessionIdentifier.assign(inputs.sessionIdentifier.begin(),
                                    inputs.sessionIdentifier.end());
    state->ownData.assign(ownData.begin(), ownData.end());
    state->scalar = scalar;
    state->share = *share;
    return CpaceParty(std::move(state));
}

CpaceRole CpaceParty::role() const
{
    // A moved-from party holds a null state, so this and share() must not be called on one.
    return m_state->role;
}

const CpaceElement& CpaceParty::share() const
{
    return m_state->share;
}

std::optional<CpaceSessionKey> CpaceParty::finish(const CpaceElement& otherShare,
                                                  std::span<const std::uint8_t> otherData) const
{
    std::optional<CpaceElement> sharedPoint =
        cpaceScalarMultiplyVerified(m_state->scalar, otherShare);
    if (!sharedPoint) {
        return std::nullopt;
    }
    const bool isInitiator = m_state->role == CpaceRole::initiator;
    // Both sides put the initiator's share and data first, so they hash identical bytes and reach
    // the same key.
    const std::vector<std::uint8_t> transcript =
        isInitiator ? cpaceInitiatorResponderTranscript(m_state->share, m_state->ownData,
                                                        otherShare, otherData)
                    : cpaceInitiatorResponderTranscript(otherShare, otherData, m_state->share,
                                                        m_state->ownData);
    const CpaceSessionKey key =
        cpaceIntermediateSessionKey(m_state->sessionIdentifier, *sharedPoint, transcript);
    // K is zeroed here, so only the derived key leaves.
    wipe(*sharedPoint);
    return key;
}

} // namespace platform::crypto
