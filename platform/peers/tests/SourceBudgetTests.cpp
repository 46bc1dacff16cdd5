/*
 * Tests SourceBudget's per-address allowance. spend charges an address and returns false once its
 * share is used; isSpent only asks and starts following no one; followed addresses are capped at
 * maximumSources. One test fills every followed place, then floods from an address outside them
 * and checks that newcomers still pass. The other checks that a followed address refills over
 * time.
 */
#include "SourceBudget.h"

#include <gtest/gtest.h>

namespace platform::peers {
namespace {

using Clock = std::chrono::steady_clock;

asio::ip::address addressOf(std::uint32_t index)
{
    return asio::ip::address_v4(0x0A000000u + index);
}

TEST(SourceBudgetTest, AFloodingAddressBeyondThoseFollowedSpendsOnlyItsOwnShare)
{
    // Every followed place taken by a quiet crowd; then one address beyond them floods, and
    // the other newcomers beyond them must still get through, but for the few that share the
    // flooder's allowance.
    SourceBudget budget(16.0, 32.0, 0x5EED);
    const Clock::time_point now{std::chrono::hours(1)};
    for (std::uint32_t index = 0; index < SourceBudget::maximumSources; ++index) {
        ASSERT_TRUE(budget.spend(addressOf(index), now));
    }
    ASSERT_EQ(budget.followedSources(), SourceBudget::maximumSources);
    const asio::ip::address flooder = addressOf(100000);
    int spent = 0;
    // The cap of 1,000 ends the loop even if the flooder is never refused. EXPECT_LT then shows it
    // was refused first.
    while (budget.spend(flooder, now) && spent < 1000) {
        ++spent;
    }
    EXPECT_LT(spent, 1000);
    EXPECT_FALSE(budget.isSpent(flooder, now)) << "an address not followed is never spent";

    int through = 0;
    constexpr int newcomers = 640;
    for (std::uint32_t index = 0; index < newcomers; ++index) {
        through += budget.spend(addressOf(200000 + index), now) ? 1 : 0;
    }
    // More than 576 of the 640 newcomers must get through.
    EXPECT_GT(through, newcomers * 9 / 10);
    EXPECT_EQ(budget.followedSources(), SourceBudget::maximumSources);
}

TEST(SourceBudgetTest, AFollowedAddressThatSpentItsAllowanceIsSpentUntilItRefills)
{
    SourceBudget budget(10.0, 2.0);
    const Clock::time_point start{std::chrono::hours(1)};
    const asio::ip::address sender = addressOf(1);
    EXPECT_FALSE(budget.isSpent(sender, start));
    EXPECT_EQ(budget.followedSources(), 0u) << "asking follows nobody";
    // At one instant two spends pass and the third is refused. 100 ms later the address is no
    // longer spent.
    EXPECT_TRUE(budget.spend(sender, start));
    EXPECT_TRUE(budget.spend(sender, start));
    EXPECT_FALSE(budget.spend(sender, start));
    EXPECT_TRUE(budget.isSpent(sender, start));
    EXPECT_FALSE(budget.isSpent(sender, start + std::chrono::milliseconds(100)));
}

} // namespace
} // namespace platform::peers
