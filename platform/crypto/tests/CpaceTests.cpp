/*
 * Checks the CPace functions against the draft's ristretto255 known answers: the length-prefix
 * helpers, the generator string and generator, each party's share, the shared point, the
 * transcript and the session key. It then checks that both the verified scalar multiplication and
 * CpaceParty::finish refuse a point outside the group and the identity. Last, it checks that
 * parties with fresh scalars agree on a key only when secret, channel and session all match. Each
 * party is made with start or startWithScalar, publishes share(), and then calls finish with the
 * peer's share and data.
 */
#include "platform/crypto/Cpace.h"
#include "platform/crypto/Sha256.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {
namespace {

// Views the text's characters as bytes without copying, so the span lives only as long as the text
// it views.
std::span<const std::uint8_t> textBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lets each expectation compare hex text, which gtest prints readably on a mismatch.
std::string hexOfBytes(std::span<const std::uint8_t> bytes)
{
    return hexText(bytes);
}

// The known answers of draft-irtf-cfrg-cpace-21, Appendix B.3 (CPace with ristretto255 and
// SHA-512), printed there in lines of 28 bytes and joined here.
struct Ristretto255Vectors {
    std::vector<std::uint8_t> passwordString = bytesOfHex("50617373776f7264"); // b"Password"
    std::vector<std::uint8_t> channelIdentifier =
        bytesOfHex("0b415f696e69746961746f720b425f726573706f6e646572");
    std::vector<std::uint8_t> sessionIdentifier = bytesOfHex("7e4b4791d6a8ef019b936c79fb7f2c57");

    // B.3.1
    std::string generatorString = "11435061636552697374726574746f3235350850617373776f726464"
                                  "00000000000000000000000000000000000000000000000000000000"
                                  "00000000000000000000000000000000000000000000000000000000"
                                  "00000000000000000000000000000000000000000000000000000000"
                                  "00000000000000000000000000000000180b415f696e69746961746f"
                                  "720b425f726573706f6e646572107e4b4791d6a8ef019b936c79fb7f"
                                  "2c57";
    std::string generator = "222b6b195fe84b1652badb6f6a3ae3d24341e7306967f0b8115b40d5"
                            "698c7e56";
    // B.3.2 and B.3.3
    std::vector<std::uint8_t> initiatorData = bytesOfHex("414461"); // b"ADa"
    // The draft prints the scalar in full, so arrayOfHex<32> fills all 32 bytes with no zero
    // padding.
    CpaceScalar initiatorScalar = arrayOfHex<32>("da3d23700a9e5699258aef94dc060dfda5ebb61f02a5ea77"
                                                 "fad53f4ff0976d08");
    std::string initiatorShare = "d6bac480f2c386c394efc7c47adb9925dcd2630b64f240c50f8d0eec"
                                 "482b9157";
    std::vector<std::uint8_t> responderData = bytesOfHex("414462"); // b"ADb"
    CpaceScalar responderScalar = arrayOfHex<32>("d2316b454718c35362d83d69df6320f38578ed5984651435"
                                                 "e2949762d900b80d");
    std::string responderShare = "3ea7e0b19560d7c0b0f5734f63b955286dfa8232b5ebe63324e2d9e7"
                                 "433f7258";
    // B.3.4
    std::string sharedPoint = "80b69a8a76457ab6a4d7f887a4bf6b55a2f80ac19c333f917a05fc98"
                              "87c8b40f";
    // B.3.5
    std::string transcript = "20d6bac480f2c386c394efc7c47adb9925dcd2630b64f240c50f8d0e"
                             "ec482b915703414461203ea7e0b19560d7c0b0f5734f63b955286dfa"
                             "8232b5ebe63324e2d9e7433f725803414462";
    std::string sessionKey = "b69effbf61b51d56401c0f65601abe428de8206feaaf0e32198896dc"
                             "ae7b35cd2b38950a39dfd5d4a79164614c2984f7daa460b588c1e80c"
                             "3fa2068af7900447";

    // Bundles the three inputs that both parties share. Each call below makes a fresh bundle for
    // the function it feeds.
    CpaceInputs inputs() const
    {
        return {.passwordString = passwordString,
                .channelIdentifier = channelIdentifier,
                .sessionIdentifier = sessionIdentifier};
    }
};

// The prefix carries seven bits of the length per byte, low bits first, with the high bit set
// while more bytes follow. So 127 fits in the one byte 7f, while 128 becomes 80 (no low bits, more
// to come) and then 01.
TEST(Cpace, StringFunctionsGiveTheDraftsAnswers)
{
    // draft-irtf-cfrg-cpace-21, A.1.2, A.1.4 and A.3.5.
    std::vector<std::uint8_t> counting(128);
    // Fills the bytes 0 to 127, so all.first(127) is the bytes 0 to 126.
    std::iota(counting.begin(), counting.end(), std::uint8_t{0});
    const std::span<const std::uint8_t> all(counting);
    // An empty input still gets its length byte, here a lone zero.
    EXPECT_EQ(hexOfBytes(cpacePrependLength({})), "00");
    EXPECT_EQ(hexOfBytes(cpacePrependLength(textBytes("1234"))), "0431323334");
    EXPECT_EQ(hexOfBytes(cpacePrependLength(all.first(127))), "7f" + hexOfBytes(all.first(127)));
    EXPECT_EQ(hexOfBytes(cpacePrependLength(all)), "8001" + hexOfBytes(all));
    // Each element carries its own prefix. The empty one adds only "00": 04 31323334, 01 35, 00,
    // 03 363738.
    EXPECT_EQ(hexOfBytes(cpaceLengthValueConcatenation(
                  {textBytes("1234"), textBytes("5"), textBytes(""), textBytes("678")})),
              "043132333401350003363738");
    // The transcript is the initiator's share and data, each length-prefixed, followed by the
    // responder's. In the second call the initiator's share is the larger value yet still comes
    // first, so the order goes by role, not by value.
    EXPECT_EQ(hexOfBytes(cpaceInitiatorResponderTranscript(textBytes("123"), textBytes("PartyA"),
                                                           textBytes("234"), textBytes("PartyB"))),
              "03313233065061727479410332333406506172747942");
    EXPECT_EQ(hexOfBytes(cpaceInitiatorResponderTranscript(textBytes("3456"), textBytes("PartyA"),
                                                           textBytes("2345"), textBytes("PartyB"))),
              "043334353606506172747941043233343506506172747942");
}

// Follows one whole exchange step by step and compares each value along the way with the draft's.
TEST(Cpace, Ristretto255ExchangeGivesTheDraftsAnswers)
{
    const Ristretto255Vectors vectors;
    EXPECT_EQ(hexOfBytes(cpaceGeneratorString(vectors.inputs())), vectors.generatorString);
    const std::optional<CpaceElement> generator = cpaceGenerator(vectors.inputs());
    ASSERT_TRUE(generator.has_value());
    EXPECT_EQ(hexOfBytes(*generator), vectors.generator);

    // startWithScalar fixes each party's scalar, so its share is the same on every run and can
    // match the draft's.
    const std::optional<CpaceParty> initiator = CpaceParty::startWithScalar(
        CpaceRole::initiator, vectors.inputs(), vectors.initiatorData, vectors.initiatorScalar);
    const std::optional<CpaceParty> responder = CpaceParty::startWithScalar(
        CpaceRole::responder, vectors.inputs(), vectors.responderData, vectors.responderScalar);
    ASSERT_TRUE(initiator && responder);
    EXPECT_EQ(hexOfBytes(initiator->share()), vectors.initiatorShare);
    EXPECT_EQ(hexOfBytes(responder->share()), vectors.responderShare);

    // Each side multiplies its own scalar by the other's share. Both products must be the same
    // point.
    const std::optional<CpaceElement> initiatorPoint =
        cpaceScalarMultiplyVerified(vectors.initiatorScalar, responder->share());
    const std::optional<CpaceElement> responderPoint =
        cpaceScalarMultiplyVerified(vectors.responderScalar, initiator->share());
    ASSERT_TRUE(initiatorPoint && responderPoint);
    EXPECT_EQ(hexOfBytes(*initiatorPoint), vectors.sharedPoint);
    EXPECT_EQ(hexOfBytes(*responderPoint), vectors.sharedPoint);

    // The expected transcript begins with 20, the length prefix of the 32-byte initiator share.
    const std::vector<std::uint8_t> transcript = cpaceInitiatorResponderTranscript(
        initiator->share(), vectors.initiatorData, responder->share(), vectors.responderData);
    EXPECT_EQ(hexOfBytes(transcript), vectors.transcript);
    // The expected key is 128 hex digits, so 64 bytes, which is SHA-512's output length.
    EXPECT_EQ(hexOfBytes(cpaceIntermediateSessionKey(vectors.sessionIdentifier, *initiatorPoint,
                                                     transcript)),
              vectors.sessionKey);

    // Each party orders the transcript by its role, whichever share is its own.
    const std::optional<CpaceSessionKey> initiatorKey =
        initiator->finish(responder->share(), vectors.responderData);
    // The responder passes the initiator's share as its peer's share, yet gets the same key,
    // because finish orders the transcript by the party's own role.
    const std::optional<CpaceSessionKey> responderKey =
        responder->finish(initiator->share(), vectors.initiatorData);
    ASSERT_TRUE(initiatorKey && responderKey);
    EXPECT_EQ(hexOfBytes(*initiatorKey), vectors.sessionKey);
    EXPECT_EQ(hexOfBytes(*responderKey), vectors.sessionKey);
}

TEST(Cpace, RefusesTheDraftsInvalidPointsAndTheIdentity)
{
    // draft-irtf-cfrg-cpace-21, B.3.10 and B.3.11.
    const CpaceScalar scalar = arrayOfHex<32>("7cd0e075fa7955ba52c02759a6c90dbbfc10e6d40aea8d283e"
                                              "407d88cf538a05");
    const CpaceElement valid = arrayOfHex<32>("2c3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd4"
                                              "7d93d654b4a51c");
    // The valid point gives a product, which shows that the refusals below come from the points,
    // not from the scalar.
    const std::optional<CpaceElement> product = cpaceScalarMultiplyVerified(scalar, valid);
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(hexOfBytes(*product),
              "7c13645fe790a468f62c39beb7388e541d8405d1ade69d1778c5fe3e7f6b600e");

    // Differs from the valid point only in its first byte, which is enough to put it outside the
    // group.
    const CpaceElement notInTheGroup = arrayOfHex<32>("2b3c6b8c4f3800e7aef6864025b4ed79bd599117e4"
                                                      "27c41bd47d93d654b4a51c");
    const CpaceElement identity{};
    EXPECT_FALSE(cpaceScalarMultiplyVerified(scalar, notInTheGroup).has_value());
    EXPECT_FALSE(cpaceScalarMultiplyVerified(scalar, identity).has_value());

    // Either in a message ends the exchange: neither party gives a key.
    const Ristretto255Vectors vectors;
    const std::optional<CpaceParty> initiator = CpaceParty::startWithScalar(
        CpaceRole::initiator, vectors.inputs(), vectors.initiatorData, vectors.initiatorScalar);
    const std::optional<CpaceParty> responder = CpaceParty::startWithScalar(
        CpaceRole::responder, vectors.inputs(), vectors.responderData, vectors.responderScalar);
    ASSERT_TRUE(initiator && responder);
    // Each refused point goes to both roles. finish must give no key, not a key derived from a bad
    // point.
    for (const CpaceElement& refused : {notInTheGroup, identity}) {
        EXPECT_FALSE(initiator->finish(refused, vectors.responderData).has_value());
        EXPECT_FALSE(responder->finish(refused, vectors.initiatorData).has_value());
    }
    // A scalar of zero makes the identity its share, which no party sends.
    EXPECT_FALSE(
        CpaceParty::startWithScalar(CpaceRole::initiator, vectors.inputs(), {}, CpaceScalar{})
            .has_value());
}

// Starts fresh parties and changes one input at a time on the responder's side.
TEST(Cpace, FreshPartiesAgreeOnlyWhenEveryInputMatches)
{
    const std::vector<std::uint8_t> code = bytesOfHex("3741423358");
    const std::vector<std::uint8_t> otherCode = bytesOfHex("3741423359");
    const std::vector<std::uint8_t> channel = bytesOfHex("0461626364");
    const std::vector<std::uint8_t> sessionIdentifier =
        bytesOfHex("00112233445566778899aabbccddeeff");
    const std::vector<std::uint8_t> otherSessionIdentifier =
        bytesOfHex("00112233445566778899aabbccddeefe");
    // The fields are given in declaration order: the secret, then the channel, then the session
    // identifier, as the designated initializers in inputs() name them.
    const CpaceInputs inputs{code, channel, sessionIdentifier};

    // Pairs a responder's inputs with whether its key should equal the initiator's.
    struct Case {
        const char* name;
        CpaceInputs responderInputs;
        bool agrees;
    };
    // Each refusing case differs from the initiator's inputs in one field only. The channel case
    // gives an empty channel.
    const std::vector<Case> cases = {
        {"the same inputs", inputs, true},
        {"another secret", {otherCode, channel, sessionIdentifier}, false},
        {"another channel", {code, {}, sessionIdentifier}, false},
        {"another session", {code, channel, otherSessionIdentifier}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The parties are made anew in each case, so no case reuses another's scalars.
        const std::optional<CpaceParty> initiator =
            CpaceParty::start(CpaceRole::initiator, inputs, {});
        const std::optional<CpaceParty> responder =
            CpaceParty::start(CpaceRole::responder, each.responderInputs, {});
        ASSERT_TRUE(initiator && responder);
        // Fresh scalars: no share repeats, even for the same inputs.
        EXPECT_NE(initiator->share(), responder->share());
        const std::optional<CpaceSessionKey> initiatorKey =
            initiator->finish(responder->share(), {});
        const std::optional<CpaceSessionKey> responderKey =
            responder->finish(initiator->share(), {});
        // finish still succeeds when the inputs differ. The mismatch shows only as unequal keys,
        // never as a refusal.
        ASSERT_TRUE(initiatorKey && responderKey);
        EXPECT_EQ(*initiatorKey == *responderKey, each.agrees);
    }
}

} // namespace
} // namespace platform::crypto
