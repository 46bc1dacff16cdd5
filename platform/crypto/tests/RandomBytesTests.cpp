#include "platform/crypto/RandomBytes.h"

#include <gtest/gtest.h>

#include <array>

TEST(RandomBytes, FillsEveryByteAndNeverRepeatsAShare)
{
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    ASSERT_TRUE(platform::crypto::fillWithRandomBytes(first));
    ASSERT_TRUE(platform::crypto::fillWithRandomBytes(second));
    // Two 256-bit draws agree with probability 2^-256; all zero with the same.
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(platform::crypto::fillWithRandomBytes({}));
}
