#include "platform/session/TableLinkSeal.h"

#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

using namespace platform::session;

namespace {

std::string hexOf(const std::optional<std::string>& bytes)
{
    if (!bytes) {
        return "nothing";
    }
    return platform::crypto::hexText(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

} // namespace

// Known answers recorded from the link as it ships: a table of another build must keep pairing
// with and opening what this one sends, so any change to the exchange, the keys, the nonces or
// the framing shows here. The scalars and session id are fixed ones, not drawn.
TEST(TableLinkSeal, SealsFixedKeysToTheBytesTablesAlreadySpeak)
{
    SessionId sessionId{};
    KeyScalar hostScalar{};
    KeyScalar joinerScalar{};
    for (std::size_t index = 0; index < 32; ++index) {
        hostScalar[index] = static_cast<unsigned char>(index + 1);
        joinerScalar[index] = static_cast<unsigned char>(0x40 + index);
    }
    for (std::size_t index = 0; index < sessionId.size(); ++index) {
        sessionId[index] = static_cast<unsigned char>(0xA0 + index);
    }
    const std::optional<KeyPair> hostKey =
        KeyPair::fromScalar(LinkSide::host, "ABCDEFGH", sessionId, hostScalar);
    const std::optional<KeyPair> joinerKey =
        KeyPair::fromScalar(LinkSide::joiner, "ABCDEFGH", sessionId, joinerScalar);
    ASSERT_TRUE(hostKey && joinerKey);
    EXPECT_EQ(hexOf(hostKey->keySharePayload()),
              "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
              "4c8cca57bb16947ce1b4a98f15401df52ad3ec3d46381d3326dbafdca8720900");
    std::optional<FrameSeal> host = FrameSeal::derive(*hostKey, joinerKey->publicShare());
    std::optional<FrameSeal> joiner = FrameSeal::derive(*joinerKey, hostKey->publicShare());
    ASSERT_TRUE(host && joiner);

    EXPECT_EQ(hexOf(host->seal(FrameKind::session, "{\"n\":1}")),
              "19000000061bdd19c531a48c7d3018581f0ae467d0c6c8647d1335ddc2");
    EXPECT_EQ(hexOf(host->seal(FrameKind::message, "")),
              "120000000671a93d8fc03dc80f35d36ff5af30070fe3");
    EXPECT_EQ(hexOf(joiner->seal(FrameKind::hello, "ABCDEFGH")),
              "1a0000000674d33c5fa818fa661fa1f9098b66e2d24c3456859b819a57d9");
}
