#include "engine/ui/shell/VollaryTableJoinCard.h"

#include "TableLinkTestSupport.h"

#include "platform/ui/ViewLayout.h"

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::session::HostConfiguration;
using platform::session::TableLink;
using namespace platform::ui;

namespace {

// One table: its link and the coordinator that starts it.
struct Table {
    explicit Table(platform::MainActor& actor)
        : link(std::make_unique<TableLink>(actor))
        , coordinator(VollarySharePlayCoordinator::make(*link))
    {
    }
    ~Table()
    {
        // The link outlives the coordinator.
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
};

TEST(TableJoinCard, ReadsTheAddressPortAndCodeAsTyped)
{
    struct AddressCase {
        const char* address;
        const char* code;
        std::optional<platform::session::JoinConfiguration> wanted;
    };
    using Join = platform::session::JoinConfiguration;
    const std::vector<AddressCase> cases = {
        {"127.0.0.1:50123", "ABCD2345", Join{"127.0.0.1", 50123, "ABCD2345"}},
        {"192.168.1.20:1", "abcd2345", Join{"192.168.1.20", 1, "ABCD2345"}},
        {"[::1]:65535", "ZZZZ9999", Join{"::1", 65535, "ZZZZ9999"}},
        {"127.0.0.1", "ABCD2345", std::nullopt},
        {"localhost:50123", "ABCD2345", std::nullopt},
        {":50123", "ABCD2345", std::nullopt},
        {"::1:80", "ABCD2345", std::nullopt},
        {"127.0.0.1:0", "ABCD2345", std::nullopt},
        {"127.0.0.1:65536", "ABCD2345", std::nullopt},
        {"127.0.0.1:80x", "ABCD2345", std::nullopt},
        {"127.0.0.1:-1", "ABCD2345", std::nullopt},
        {"127.0.0.1:50123", "ABCD234", std::nullopt},
        {"127.0.0.1:50123", "ABCD23450", std::nullopt},
        {"127.0.0.1:50123", "ABCD2340", std::nullopt},
        {"127.0.0.1:50123", "ABCD 234", std::nullopt},
    };
    for (const AddressCase& entry : cases) {
        std::string whyNot;
        const auto configuration =
            VollaryTableJoinCard::joinConfiguration(entry.address, entry.code, &whyNot);
        EXPECT_EQ(configuration, entry.wanted) << entry.address << " " << entry.code;
        EXPECT_EQ(whyNot.empty(), entry.wanted.has_value()) << entry.address << " " << entry.code;
    }
}

class TableJoinCardOnLoopback : public ::testing::Test {
protected:
    // Hosts on `table` and gives what its user reads off the sheet.
    platform::session::TableLinkHosting host(Table& table)
    {
        table.link->configure(HostConfiguration{});
        EXPECT_TRUE(
            tablelinktest::runToEnd(m_actor, table.coordinator->startSharePlay("Kalah", 7, 2)));
        EXPECT_TRUE(table.link->hosting().has_value());
        return table.link->hosting().value_or(platform::session::TableLinkHosting{});
    }

    // Types into the card's fields and presses its Join button, as the user does.
    void typeAndJoin(VollaryTableJoinCard& card, const std::string& address,
                     const std::string& code)
    {
        const auto pressTag = [&](const std::string& tag) {
            const ViewLayout layout(card.body(), {700, 200});
            const auto element = layout.element(tag);
            ASSERT_TRUE(element.has_value()) << tag;
            ASSERT_TRUE(layout.activateButton(element->frame.center())) << tag;
        };
        pressTag("joinAddress");
        ASSERT_EQ(card.focusedField(), VollaryTableJoinCard::Field::address);
        // The field starts with the loopback address for a table on this machine.
        card.pressKey(TextEditingKey::moveToEnd);
        while (!card.address().text().empty()) {
            card.pressKey(TextEditingKey::deleteBackward);
        }
        card.insertText(address);
        pressTag("joinPairingCode");
        card.insertText(code);
        pressTag("joinButton");
    }

    std::string statusShown(VollaryTableJoinCard& card)
    {
        const ViewLayout layout(card.body(), {700, 200});
        for (const LayoutElement& element : layout.elements()) {
            if (element.isInside("joinStatus") || element.tag == "joinStatus") {
                if (element.kind == ElementKind::text) {
                    return element.content;
                }
            }
        }
        return {};
    }

    platform::MainActor m_actor;
};

TEST_F(TableJoinCardOnLoopback, JoinsAHostedTableWithItsAddressAndCode)
{
    Table hostTable(m_actor);
    Table joinTable(m_actor);
    const auto hosting = host(hostTable);
    VollaryTableJoinCard card(*joinTable.link, joinTable.coordinator);

    typeAndJoin(card, "127.0.0.1:" + std::to_string(hosting.port), hosting.pairingCode);
    EXPECT_TRUE(card.isJoining());
    EXPECT_EQ(statusShown(card), "Joining 127.0.0.1:" + std::to_string(hosting.port) + "…");
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] {
        return !card.isJoining() && hostTable.coordinator->isSharePlayActive.get() &&
               joinTable.coordinator->isSharePlayActive.get();
    }));
    EXPECT_EQ(statusShown(card), "Table Link Live!");
}

TEST_F(TableJoinCardOnLoopback, ARefusedCodeAndAnAddressNobodyListensOnFailAsText)
{
    Table hostTable(m_actor);
    const auto hosting = host(hostTable);
    const std::string wrongCode = hosting.pairingCode == "22222222" ? "33333333" : "22222222";
    const std::string failure(VollarySharePlayCoordinator::joinFailedBanner);

    Table refusedTable(m_actor);
    VollaryTableJoinCard refused(*refusedTable.link, refusedTable.coordinator);
    typeAndJoin(refused, "127.0.0.1:" + std::to_string(hosting.port), wrongCode);
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !refused.isJoining(); }));
    EXPECT_EQ(statusShown(refused), failure);
    EXPECT_FALSE(hostTable.coordinator->isSharePlayActive.get());

    // A port that was free a moment ago: nothing listens there.
    std::uint16_t closedPort = 0;
    {
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(
            context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        closedPort = acceptor.local_endpoint().port();
    }
    Table lonelyTable(m_actor);
    VollaryTableJoinCard lonely(*lonelyTable.link, lonelyTable.coordinator);
    typeAndJoin(lonely, "127.0.0.1:" + std::to_string(closedPort), hosting.pairingCode);
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !lonely.isJoining(); }));
    EXPECT_EQ(statusShown(lonely), failure);
}

TEST_F(TableJoinCardOnLoopback, AMistypedFieldIsReportedBeforeTheLinkIsTouched)
{
    Table table(m_actor);
    VollaryTableJoinCard card(*table.link, table.coordinator);
    EXPECT_EQ(card.statusText(), std::nullopt);
    typeAndJoin(card, "127.0.0.1", "ABCD2345");
    EXPECT_FALSE(card.isJoining());
    EXPECT_FALSE(table.link->configuration().has_value());
    EXPECT_EQ(statusShown(card), "Type the host's address and port, as in 192.168.1.20:50123.");

    // Return in a field joins, and a corrected field clears the error.
    card.focus(VollaryTableJoinCard::Field::address);
    card.insertText(":1");
    card.focus(VollaryTableJoinCard::Field::pairingCode);
    card.pressKey(TextEditingKey::submit);
    EXPECT_TRUE(table.link->configuration().has_value());
    EXPECT_EQ(card.focusedField(), std::nullopt);
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !card.isJoining(); }));
}

} // namespace
