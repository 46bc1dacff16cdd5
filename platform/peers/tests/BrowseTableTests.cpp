#include "BrowseTable.h"

#include <gtest/gtest.h>

#include <random>

namespace platform::peers {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t capacity = 32;
constexpr std::size_t perAddress = 8;

// Peers made up the way a flood makes them: a fresh id for every beacon, from few addresses.
class Crowd {
public:
    BrowsedPeer peer(std::uint32_t address, const std::string& room)
    {
        BrowsedPeer made;
        made.info.id[0] = static_cast<std::uint8_t>(m_made);
        made.info.id[1] = static_cast<std::uint8_t>(m_made >> 8);
        made.info.id[2] = static_cast<std::uint8_t>(m_made >> 16);
        ++m_made;
        made.endpoint = {asio::ip::address_v4(0x0A000000u + address), 4000};
        made.discoveryInfo = {{"room", room}};
        made.lastSeen = Clock::time_point{} + std::chrono::milliseconds(m_made);
        return made;
    }

private:
    std::uint32_t m_made = 1;
};

std::size_t heldBy(const BrowseTable& table, std::uint32_t address)
{
    const asio::ip::address wanted = asio::ip::address_v4(0x0A000000u + address);
    return static_cast<std::size_t>(
        std::count_if(table.peers().begin(), table.peers().end(),
                      [&](const BrowsedPeer& peer) { return peer.endpoint.address() == wanted; }));
}

// Every address of the flood offers a new id, in random order, many times over.
void flood(BrowseTable& table, Crowd& crowd, std::uint32_t addresses, const std::string& room,
           int rounds, std::mt19937& random)
{
    std::uniform_int_distribution<std::uint32_t> pick(1, addresses);
    for (int round = 0; round < rounds; ++round) {
        table.admit(crowd.peer(pick(random), room));
    }
}

TEST(BrowseTableTest, FloodingAddressesNeitherKeepOutNorPushOutAPeerOfOneMore)
{
    for (const std::uint32_t addresses : {1u, 4u, 8u, 16u, 31u}) {
        SCOPED_TRACE(addresses);
        BrowseTable table(capacity, perAddress);
        table.setPreferred({{"room", "ABC"}});
        Crowd crowd;
        std::mt19937 random(addresses);
        flood(table, crowd, addresses, "ABC", 4000, random);
        EXPECT_EQ(table.size(), std::min<std::size_t>(capacity, addresses * perAddress));

        const BrowsedPeer honest = crowd.peer(100, "ABC");
        ASSERT_TRUE(table.admit(honest).admitted);
        flood(table, crowd, addresses, "ABC", 4000, random);
        EXPECT_NE(table.find(honest.info.id), nullptr);
        for (std::uint32_t address = 1; address <= addresses; ++address) {
            EXPECT_LE(heldBy(table, address), perAddress);
        }
    }
}

TEST(BrowseTableTest, TheAddressHoldingMostGivesUpItsLeastRecentlyHeardAndSharesSettle)
{
    BrowseTable table(capacity, perAddress);
    Crowd crowd;
    std::vector<std::vector<PeerId>> idsOf(4);
    for (std::uint32_t address = 1; address <= 4; ++address) {
        for (std::size_t index = 0; index < perAddress; ++index) {
            const BrowsedPeer peer = crowd.peer(address, "ABC");
            idsOf[address - 1].push_back(peer.info.id);
            ASSERT_TRUE(table.admit(peer).admitted);
        }
    }
    // Addresses 1 and 2 beacon again; 3 was first heard before 4, so 3 gives way.
    for (const std::size_t address : {0u, 1u}) {
        for (const PeerId& id : idsOf[address]) {
            table.find(id)->lastSeen = Clock::time_point{} + 1h;
        }
    }
    const BrowseTable::Admission fifth = table.admit(crowd.peer(5, "ABC"));
    ASSERT_TRUE(fifth.admitted);
    ASSERT_TRUE(fifth.displaced);
    EXPECT_EQ(fifth.displaced->info.id, idsOf[2].front());

    // Address 3 now holds one fewer than the others: not enough to take a place back, or the
    // two would trade it with every beacon.
    EXPECT_FALSE(table.admit(crowd.peer(3, "ABC")).admitted);
    EXPECT_FALSE(table.admit(crowd.peer(1, "ABC")).admitted);
    EXPECT_EQ(heldBy(table, 5), 1u);
    EXPECT_EQ(table.size(), capacity);
}

TEST(BrowseTableTest, PeersOfThePreferredRoomGoAheadOfOthers)
{
    BrowseTable table(capacity, perAddress);
    table.setPreferred({{"room", "ABC"}});
    Crowd crowd;
    std::mt19937 random(7);
    // Other rooms fill the table; the room's peers still get in, even from a flooding address.
    flood(table, crowd, 4, "XYZ", 1000, random);
    ASSERT_EQ(table.size(), capacity);
    std::vector<PeerId> ours;
    for (const std::uint32_t address : {1u, 100u}) {
        const BrowsedPeer peer = crowd.peer(address, "ABC");
        const BrowseTable::Admission admission = table.admit(peer);
        ASSERT_TRUE(admission.admitted);
        ASSERT_TRUE(admission.displaced);
        EXPECT_EQ(admission.displaced->discoveryInfo.at("room"), "XYZ");
        ours.push_back(peer.info.id);
    }
    // Peers of other rooms, from any number of addresses, never push the room's peers out.
    flood(table, crowd, 31, "XYZ", 4000, random);
    for (const PeerId& id : ours) {
        EXPECT_NE(table.find(id), nullptr);
    }

    // A table the room's peers fill takes in no other room's peer at all.
    BrowseTable full(capacity, perAddress);
    full.setPreferred({{"room", "ABC"}});
    flood(full, crowd, 4, "ABC", 1000, random);
    ASSERT_EQ(full.size(), capacity);
    EXPECT_FALSE(full.admit(crowd.peer(100, "XYZ")).admitted);
}

} // namespace
} // namespace platform::peers
