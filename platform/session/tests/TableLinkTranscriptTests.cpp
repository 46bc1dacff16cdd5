// What a table that was not party to a pairing learns about the code from its bytes: a recorded
// pairing tests no code, and a man in the middle that completes the exchange with a joining table
// tests only the one code it played with. The attacker below is given every byte that crossed and
// runs every check it can compute from them (and from scalars of its own): it recomputes the
// generator each candidate code makes, compares it and its multiples with the shares, and tries
// to open the sealed frames under the keys of every shared point it can form.

#include "platform/session/TableLink.h"
#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include "platform/crypto/Cpace.h"
#include "platform/crypto/SealedChannelCrypto.h"

#include "TableLinkFixture.h"
#include "TableLinkTestSupport.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::session;
using namespace tablelinktest;
namespace crypto = platform::crypto;

namespace {

std::span<const std::uint8_t> bytesOfText(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Passes bytes between a joining table and a host on loopback, keeping a copy of each direction.
class RecordingRelay {
public:
    RecordingRelay(asio::io_context& context, std::uint16_t hostPort)
        : m_state(std::make_shared<State>(context))
    {
        m_state->hostPort = hostPort;
        const std::shared_ptr<State> state = m_state;
        state->acceptor.async_accept(state->joinerSide, [state](const std::error_code& error) {
            if (error) {
                return;
            }
            const asio::ip::tcp::endpoint host(asio::ip::make_address("127.0.0.1"),
                                               state->hostPort);
            state->hostSide.async_connect(host, [state](const std::error_code& connectError) {
                if (connectError) {
                    return;
                }
                forward(state, state->joinerToHost);
                forward(state, state->hostToJoiner);
            });
        });
    }

    std::uint16_t port() const { return m_state->acceptor.local_endpoint().port(); }
    const std::string& towardsHost() const { return m_state->joinerToHost.recorded; }
    const std::string& towardsJoiner() const { return m_state->hostToJoiner.recorded; }

private:
    struct Direction {
        bool fromJoiner = false;
        std::array<char, 4096> buffer{};
        std::string recorded;
    };
    struct State {
        explicit State(asio::io_context& context)
            : acceptor(context, {asio::ip::make_address("127.0.0.1"), 0})
            , joinerSide(context)
            , hostSide(context)
        {
        }
        asio::ip::tcp::acceptor acceptor;
        asio::ip::tcp::socket joinerSide;
        asio::ip::tcp::socket hostSide;
        std::uint16_t hostPort = 0;
        Direction joinerToHost{.fromJoiner = true};
        Direction hostToJoiner{.fromJoiner = false};
    };

    static void forward(const std::shared_ptr<State>& state, Direction& direction)
    {
        asio::ip::tcp::socket& from = direction.fromJoiner ? state->joinerSide : state->hostSide;
        asio::ip::tcp::socket& to = direction.fromJoiner ? state->hostSide : state->joinerSide;
        from.async_read_some(asio::buffer(direction.buffer), [state, &direction,
                                                              &to](const std::error_code& error,
                                                                   std::size_t count) {
            if (error) {
                std::error_code ignored;
                to.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                return;
            }
            direction.recorded.append(direction.buffer.data(), count);
            asio::async_write(to, asio::buffer(direction.buffer.data(), count),
                              [state, &direction](const std::error_code& writeError, std::size_t) {
                                  if (!writeError) {
                                      forward(state, direction);
                                  }
                              });
        });
    }

    std::shared_ptr<State> m_state;
};

// The whole frames of a recorded stream, header included.
std::vector<std::string> framesOf(std::string_view stream)
{
    std::vector<std::string> frames;
    while (stream.size() >= frameHeaderLength) {
        const std::size_t length =
            readLittleEndian32(reinterpret_cast<const unsigned char*>(stream.data()));
        if (stream.size() < frameHeaderLength + length) {
            break;
        }
        frames.emplace_back(stream.substr(0, frameHeaderLength + length));
        stream.remove_prefix(frameHeaderLength + length);
    }
    return frames;
}

std::string payloadOf(std::string_view frame)
{
    return std::string(frame.substr(frameHeaderLength + 1));
}

// What crossed during a pairing, as an onlooker reads it.
struct RecordedPairing {
    crypto::CpaceElement hostShare{};
    SessionId sessionId{};
    crypto::CpaceElement joinerShare{};
    // The hello's sealed part, and the host's first sealed frame when there was one.
    std::string sealedHello;
    std::string firstSealedFromHost;
};

std::optional<RecordedPairing> readPairing(std::string_view towardsJoiner,
                                           std::string_view towardsHost)
{
    const std::vector<std::string> fromHost = framesOf(towardsJoiner);
    const std::vector<std::string> fromJoiner = framesOf(towardsHost);
    if (fromHost.empty() || fromJoiner.empty()) {
        return std::nullopt;
    }
    const std::optional<HostKeyShare> keyShare = decodeHostKeyShare(payloadOf(fromHost.front()));
    const std::string hello = payloadOf(fromJoiner.front());
    const std::optional<KeyShare> joinerShare = decodeKeyShare(hello.substr(0, keyShareLength));
    if (!keyShare || !joinerShare) {
        return std::nullopt;
    }
    RecordedPairing pairing{.hostShare = keyShare->share,
                            .sessionId = keyShare->sessionId,
                            .joinerShare = *joinerShare,
                            .sealedHello = hello.substr(keyShareLength)};
    if (fromHost.size() > 1) {
        pairing.firstSealedFromHost = fromHost[1];
    }
    return pairing;
}

// The link's key schedule as its header describes it, for a shared point the attacker picked.
struct DirectionKeys {
    crypto::SymmetricKey hostToJoiner{};
    crypto::SymmetricKey joinerToHost{};
};

std::optional<DirectionKeys> keysOf(const RecordedPairing& pairing,
                                    std::span<const std::uint8_t> keyMaterial)
{
    std::vector<std::uint8_t> salt(pairing.hostShare.begin(), pairing.hostShare.end());
    salt.insert(salt.end(), pairing.joinerShare.begin(), pairing.joinerShare.end());
    std::array<std::uint8_t, 2 * crypto::symmetricKeyLength> material{};
    if (!crypto::hkdfSha256(keyMaterial, salt, bytesOfText("vollary table link v2 keys"),
                            material)) {
        return std::nullopt;
    }
    DirectionKeys keys;
    std::copy_n(material.begin(), crypto::symmetricKeyLength, keys.hostToJoiner.begin());
    std::copy_n(material.begin() + crypto::symmetricKeyLength, crypto::symmetricKeyLength,
                keys.joinerToHost.begin());
    return keys;
}

std::optional<DirectionKeys> keysForPoint(const RecordedPairing& pairing,
                                          const crypto::CpaceElement& sharedPoint)
{
    const std::vector<std::uint8_t> transcript =
        crypto::cpaceInitiatorResponderTranscript(pairing.hostShare, {}, pairing.joinerShare, {});
    const crypto::CpaceSessionKey sessionKey =
        crypto::cpaceIntermediateSessionKey(pairing.sessionId, sharedPoint, transcript);
    return keysOf(pairing, sessionKey);
}

// Whether a whole sealed frame opens as the first of its direction under `key`.
bool opens(std::string_view sealedFrame, const crypto::SymmetricKey& key)
{
    constexpr std::size_t associatedLength = frameHeaderLength + 1;
    if (sealedFrame.size() < associatedLength + crypto::sealTagLength) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = bytesOfText(sealedFrame);
    std::vector<std::uint8_t> plain(bytes.size() - associatedLength - crypto::sealTagLength);
    return crypto::openWithCounter(key, 0, bytes.first(associatedLength),
                                   bytes.subspan(associatedLength), plain);
}

// Every answer an attacker holding the recorded bytes and `ownScalars` can compute for one
// candidate code, in a fixed order.
std::vector<bool> offlineChecks(const RecordedPairing& pairing, std::string_view candidateCode,
                                const std::vector<crypto::CpaceScalar>& ownScalars)
{
    const std::vector<std::uint8_t> channel = crypto::cpaceLengthValueConcatenation(
        {bytesOfText("vollary table link v2 host"), bytesOfText("vollary table link v2 joiner")});
    const std::optional<crypto::CpaceElement> generator =
        crypto::cpaceGenerator({.passwordString = bytesOfText(candidateCode),
                                .channelIdentifier = channel,
                                .sessionIdentifier = pairing.sessionId});
    EXPECT_TRUE(generator.has_value());
    std::vector<bool> answers;
    // The shares against the generator and its multiples by the attacker's scalars.
    std::vector<crypto::CpaceElement> candidates = {*generator};
    for (const crypto::CpaceScalar& scalar : ownScalars) {
        candidates.push_back(
            crypto::cpaceScalarMultiplyVerified(scalar, *generator).value_or(*generator));
    }
    for (const crypto::CpaceElement& candidate : candidates) {
        answers.push_back(candidate == pairing.hostShare);
        answers.push_back(candidate == pairing.joinerShare);
    }
    // Every shared point the attacker can form, alone and with the code, and the code alone.
    std::vector<crypto::CpaceElement> points = {*generator, pairing.hostShare, pairing.joinerShare};
    for (const crypto::CpaceScalar& scalar : ownScalars) {
        for (const crypto::CpaceElement& element :
             {*generator, pairing.hostShare, pairing.joinerShare}) {
            points.push_back(
                crypto::cpaceScalarMultiplyVerified(scalar, element).value_or(element));
        }
    }
    std::vector<std::optional<DirectionKeys>> keys;
    for (const crypto::CpaceElement& point : points) {
        keys.push_back(keysForPoint(pairing, point));
        // A point and the code together, as a key exchange that mixes the code in afterwards.
        std::vector<std::uint8_t> mixed(point.begin(), point.end());
        const std::span<const std::uint8_t> code = bytesOfText(candidateCode);
        mixed.insert(mixed.end(), code.begin(), code.end());
        keys.push_back(keysOf(pairing, mixed));
    }
    keys.push_back(keysOf(pairing, bytesOfText(candidateCode)));
    for (const std::optional<DirectionKeys>& each : keys) {
        answers.push_back(each && opens(pairing.sealedHello, each->joinerToHost));
        answers.push_back(each && opens(pairing.firstSealedFromHost, each->hostToJoiner));
    }
    return answers;
}

bool anyOf(const std::vector<bool>& answers)
{
    return std::find(answers.begin(), answers.end(), true) != answers.end();
}

crypto::CpaceScalar scalarOf(unsigned char seed)
{
    crypto::CpaceScalar scalar{};
    for (std::size_t index = 0; index + 1 < scalar.size(); ++index) {
        scalar[index] = static_cast<unsigned char>(seed + 3 * index);
    }
    return scalar;
}

class TableLinkTranscriptTests : public TableLinkTests {};

} // namespace

TEST_F(TableLinkTranscriptTests, ARecordedPairingTestsNoCode)
{
    const TableLinkHosting hosting = startHosting(m_host);
    RecordingRelay relay(m_actor.context(), hosting.port);
    m_joiner.configure(JoinConfiguration{
        .address = "127.0.0.1", .port = relay.port(), .pairingCode = hosting.pairingCode});
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    const std::optional<RecordedPairing> pairing =
        readPairing(relay.towardsJoiner(), relay.towardsHost());
    ASSERT_TRUE(pairing.has_value());
    ASSERT_FALSE(pairing->firstSealedFromHost.empty()) << "the host's session frame crossed";
    EXPECT_EQ(relay.towardsHost().find(hosting.pairingCode), std::string::npos);

    const std::vector<bool> right = offlineChecks(*pairing, hosting.pairingCode, {});
    const std::vector<bool> wrong = offlineChecks(*pairing, oneOff(hosting.pairingCode), {});
    EXPECT_EQ(right, wrong) << "the recording tells the right code from a wrong one";
    EXPECT_FALSE(anyOf(right)) << "a check passes for some code";
}

// The checks are not blind: handed the joining table's scalar, which never crosses, they tell
// the right code from a wrong one and open what was sealed.
TEST_F(TableLinkTranscriptTests, TheChecksTellCodesApartOnlyWithAScalarThatNeverCrosses)
{
    const std::optional<KeyPair> hostKey = KeyPair::generate("7KQ3WXH9");
    ASSERT_TRUE(hostKey.has_value());
    const std::string keyShare = hostKey->keySharePayload();
    const crypto::CpaceScalar joinerScalar = scalarOf(0x11);
    std::optional<Greeting> greeting =
        greetHost({FrameKind::keyShare, keyShare}, "7KQ3WXH9", joinerScalar);
    ASSERT_TRUE(greeting.has_value());
    HelloOutcome outcome = checkHello({FrameKind::hello, greeting->helloPayload}, *hostKey);
    ASSERT_EQ(outcome.check, HelloCheck::pairingCodeMatches);
    const std::string session = *outcome.seal->seal(FrameKind::session, "{}");
    const std::optional<RecordedPairing> pairing =
        readPairing(*encodeFrame(FrameKind::keyShare, keyShare) + session,
                    *encodeFrame(FrameKind::hello, greeting->helloPayload));
    ASSERT_TRUE(pairing.has_value());

    EXPECT_EQ(offlineChecks(*pairing, "7KQ3WXH9", {}), offlineChecks(*pairing, "7KQ3WXH8", {}));
    const std::vector<bool> right = offlineChecks(*pairing, "7KQ3WXH9", {joinerScalar});
    const std::vector<bool> wrong = offlineChecks(*pairing, "7KQ3WXH8", {joinerScalar});
    EXPECT_NE(right, wrong);
    EXPECT_TRUE(anyOf(right));
    // Through K = yb·Ya the scalar opens both sealed frames: the key schedule above is the link's.
    const std::optional<crypto::CpaceElement> sharedPoint =
        crypto::cpaceScalarMultiplyVerified(joinerScalar, pairing->hostShare);
    ASSERT_TRUE(sharedPoint.has_value());
    const std::optional<DirectionKeys> keys = keysForPoint(*pairing, *sharedPoint);
    ASSERT_TRUE(keys.has_value());
    EXPECT_TRUE(opens(pairing->sealedHello, keys->joinerToHost));
    EXPECT_TRUE(opens(pairing->firstSealedFromHost, keys->hostToJoiner));
}

// A man in the middle plays the host to a real joining table with a code it guessed. It learns
// whether that guess was right, and nothing that tells any other code from another.
TEST_F(TableLinkTranscriptTests, AManInTheMiddleLearnsOnlyWhetherItsOneGuessWasRight)
{
    struct Case {
        const char* name;
        std::string guess;
        bool isRight;
    };
    const std::vector<Case> cases = {{"a right guess", "ABCDEFGH", true},
                                     {"a wrong guess", "ABCDEFGZ", false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        HandMadeHost attacker(m_actor);
        // The joining table holds "ABCDEFGH".
        const ActivationResultSlot result = startJoiningByHand(m_joiner, attacker);
        ASSERT_NE(result, nullptr);
        const SessionId sessionId{0x51, 0x52, 0x53};
        const crypto::CpaceScalar ownScalar = scalarOf(0x23);
        const std::optional<KeyPair> attackerKey =
            KeyPair::fromScalar(LinkSide::host, each.guess, sessionId, ownScalar);
        ASSERT_TRUE(attackerKey.has_value());
        const std::string keyShare =
            *encodeFrame(FrameKind::keyShare, attackerKey->keySharePayload());
        asio::write(attacker.socket, asio::buffer(keyShare));
        constexpr std::size_t helloLength =
            frameHeaderLength + 1 + keyShareLength + frameHeaderLength + 2 + sealTagLength;
        ASSERT_TRUE(pumpUntil([&] {
            std::error_code error;
            return attacker.socket.available(error) >= helloLength;
        }));
        const auto [kind, hello] = readRawFrame(attacker.socket);
        ASSERT_EQ(kind, static_cast<std::uint8_t>(FrameKind::hello));

        // Its one guess: the hello opens under its own keys only when the guess was the code.
        EXPECT_EQ(checkHello({FrameKind::hello, hello}, *attackerKey).check,
                  each.isRight ? HelloCheck::pairingCodeMatches : HelloCheck::wrongPairingCode);
        const std::optional<RecordedPairing> pairing =
            readPairing(keyShare, *encodeFrame(FrameKind::hello, hello));
        ASSERT_TRUE(pairing.has_value());
        EXPECT_EQ(anyOf(offlineChecks(*pairing, "ABCDEFGH", {ownScalar})), each.isRight);
        // Any other code: the right one, once the guess was wrong, and a wrong one alike.
        if (!each.isRight) {
            EXPECT_EQ(offlineChecks(*pairing, "ABCDEFGH", {ownScalar}),
                      offlineChecks(*pairing, "ABCDEFGY", {ownScalar}));
        }

        attacker.socket.close();
        ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
        EXPECT_FALSE((*result)->succeeded());
    }
}
