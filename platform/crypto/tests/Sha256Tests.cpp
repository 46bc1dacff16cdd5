/*
 * Checks sha256Hex against the FIPS 180-4 example digests, from an empty message to a million
 * bytes, and checks that the raw digest's first and last bytes match its hex text.
 */
#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

using platform::crypto::sha256Hex;

namespace {

// Copies each character into one byte.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

struct DigestCase {
    std::string_view name;
    std::vector<std::uint8_t> input;
    std::string_view expectedHex;
};

} // namespace

// The FIPS 180-4 example messages, plus a message whose padding spills into a second block.
TEST(Sha256, MatchesPublishedDigests)
{
    // The 448-bit message is 56 bytes. Padding adds at least one byte and an eight-byte length,
    // which is more than fits in one 64-byte block, so a second block is needed.
    const std::vector<DigestCase> cases = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", bytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::vector<std::uint8_t>(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const DigestCase& digestCase : cases) {
        EXPECT_EQ(sha256Hex(digestCase.input), digestCase.expectedHex) << digestCase.name;
    }
}

TEST(Sha256, RawDigestMatchesItsHexText)
{
    const platform::crypto::Sha256Digest digest = platform::crypto::sha256(bytesOf("abc"));
    // 0xba and 0xad are the first and last bytes of the "abc" digest's hex above, so the text
    // lists the bytes in order.
    EXPECT_EQ(digest.front(), 0xba);
    EXPECT_EQ(digest.back(), 0xad);
}
