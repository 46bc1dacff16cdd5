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
        made.confirmed = false;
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
        BrowseTable table(capacity, perAddress, 1);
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

TEST(BrowseTableTest, AnAddressHoldingMostGivesUpItsUnconfirmedLeastRecentlyHeardAndSharesSettle)
{
    BrowseTable table(capacity, perAddress, 1);
    Crowd crowd;
    std::vector<std::vector<PeerId>> idsOf(4);
    for (std::uint32_t address = 1; address <= 4; ++address) {
        for (std::size_t index = 0; index < perAddress; ++index) {
            const BrowsedPeer peer = crowd.peer(address, "ABC");
            idsOf[address - 1].push_back(peer.info.id);
            ASSERT_TRUE(table.admit(peer).admitted);
        }
    }
    // Every address's first entry answered its probe and the others were heard since: of the
    // address that gives way, its first unconfirmed entry goes.
    for (std::size_t address = 0; address < 4; ++address) {
        table.find(idsOf[address].front())->confirmed = true;
        for (std::size_t index = 2; index < perAddress; ++index) {
            table.find(idsOf[address][index])->lastSeen = Clock::time_point{} + 1h;
        }
    }
    const BrowseTable::Admission fifth = table.admit(crowd.peer(5, "ABC"));
    ASSERT_TRUE(fifth.admitted);
    ASSERT_TRUE(fifth.displaced);
    const auto gaveWay = std::find_if(idsOf.begin(), idsOf.end(), [&](const auto& ids) {
        return ids[1] == fifth.displaced->info.id;
    });
    ASSERT_NE(gaveWay, idsOf.end());
    const std::uint32_t shrunk = static_cast<std::uint32_t>(gaveWay - idsOf.begin()) + 1;

    // That address now holds one fewer than the others: not enough to take a place back, or
    // the two would trade it with every beacon.
    EXPECT_FALSE(table.admit(crowd.peer(shrunk, "ABC")).admitted);
    EXPECT_FALSE(table.admit(crowd.peer(shrunk % 4 + 1, "ABC")).admitted);
    EXPECT_EQ(heldBy(table, 5), 1u);
    EXPECT_EQ(table.size(), capacity);
}

TEST(BrowseTableTest, ACrowdOfMoreAddressesThanPlacesNeverPushesOutAConfirmedPeer)
{
    // A table of a LAN's size and crowds of one made-up id an address, each beaconing afresh;
    // below the table's size nobody is pushed out at all.
    for (const std::uint32_t addresses : {32u, 256u, 1024u, 2047u, 6000u}) {
        SCOPED_TRACE(addresses);
        BrowseTable table(2048, perAddress, addresses);
        Crowd crowd;
        std::mt19937 random(addresses);
        const BrowsedPeer honest = crowd.peer(100000, "ABC");
        ASSERT_TRUE(table.admit(honest).admitted);
        const BrowsedPeer unconfirmed = crowd.peer(100001, "ABC");
        ASSERT_TRUE(table.admit(unconfirmed).admitted);
        table.find(honest.info.id)->confirmed = true;
        flood(table, crowd, addresses, "ABC", 20000, random);
        EXPECT_NE(table.find(honest.info.id), nullptr);
        if (addresses + 2 <= 2048) {
            EXPECT_NE(table.find(unconfirmed.info.id), nullptr);
        }
        EXPECT_LE(table.size(), 2048u);
    }
}

TEST(BrowseTableTest, PeersOfThePreferredRoomGoAheadOfOthers)
{
    BrowseTable table(capacity, perAddress, 1);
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
    BrowseTable full(capacity, perAddress, 2);
    full.setPreferred({{"room", "ABC"}});
    flood(full, crowd, 4, "ABC", 1000, random);
    ASSERT_EQ(full.size(), capacity);
    EXPECT_FALSE(full.admit(crowd.peer(100, "XYZ")).admitted);
}

} // namespace
} // namespace platform::peers
