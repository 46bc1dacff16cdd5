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

// Known answers recorded from the link as it shipped: a table of another build must keep
// opening what this one seals, so any change to the keys, nonces or framing shows here.
TEST(TableLinkSeal, SealsFixedKeysToTheBytesTablesAlreadySpeak)
{
    std::array<unsigned char, 32> hostBytes{};
    std::array<unsigned char, 32> joinerBytes{};
    for (std::size_t index = 0; index < 32; ++index) {
        hostBytes[index] = static_cast<unsigned char>(index + 1);
        joinerBytes[index] = static_cast<unsigned char>(0x80 + index);
    }
    const std::optional<KeyPair> hostKey = KeyPair::fromPrivateBytes(hostBytes);
    const std::optional<KeyPair> joinerKey = KeyPair::fromPrivateBytes(joinerBytes);
    ASSERT_TRUE(hostKey && joinerKey);
    std::optional<FrameSeal> host =
        FrameSeal::derive(*hostKey, joinerKey->publicShare(), LinkSide::host, "ABCDEFGH");
    std::optional<FrameSeal> joiner =
        FrameSeal::derive(*joinerKey, hostKey->publicShare(), LinkSide::joiner, "ABCDEFGH");
    ASSERT_TRUE(host && joiner);

    EXPECT_EQ(hexOf(host->seal(FrameKind::session, "{\"n\":1}")),
              "1900000006cfdcb708fb0fd69750615f69a7dffaca52625949a61fe74a");
    EXPECT_EQ(hexOf(host->seal(FrameKind::message, "")),
              "1200000006efac39ab52e0580bdbe4e55d56b8f37275");
    EXPECT_EQ(hexOf(joiner->seal(FrameKind::hello, "ABCDEFGH")),
              "1a00000006856f3ceca5ef9d1e5db34013a26878c14d5192b8c97b76fccf");
}
