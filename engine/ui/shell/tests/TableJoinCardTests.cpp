/*
 * Tests the table join card: its static parsing of the typed address, port and pairing code, and
 * joins over loopback TCP between two TableLinks driven on one MainActor. Each Table pairs a link
 * with a coordinator built on it. The fixture hosts one table, then types into another card's
 * fields through its laid-out buttons and pumps the actor until the join ends. It reads the status
 * line back out of the layout. Cases cover a good join, a refused code, a closed port, a silent
 * listener that times out, and input errors caught before the link is configured.
 */
#include "engine/ui/shell/TableJoinCard.h"

#include "TableLinkTestSupport.h"

#include "platform/ui/ViewLayout.h"

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using platform::session::HostConfiguration;
using platform::session::TableLink;
using namespace platform::ui;

namespace {

// One table: its link and the coordinator that starts it.
struct Table {
    // The coordinator is made from the link, so the link has to exist first, which the order of
    // the members below gives.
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

    // Declared before the coordinator so it is built first; the destructor still tears them down
    // explicitly, coordinator first.
    std::unique_ptr<TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
};

TEST(TableJoinCard, ReadsTheAddressPortAndCodeAsTypedAndSaysWhatIsWrong)
{
    using Join = platform::session::JoinConfiguration;
    using Error = TableJoinCard::InputError;
    // Each case gives either the configuration the parse should return or the error it should
    // report.
    struct AddressCase {
        const char* address;
        const char* code;
        // One of the two.
        std::optional<Join> wanted;
        std::optional<Error> error;
    };
    // The cases show the code upper-cased, IPv6 brackets stripped, ports kept to 1 through 65535
    // with trailing text rejected, and the code held to eight characters with "0" and space
    // refused.
    const std::vector<AddressCase> cases = {
        {"127.0.0.1:50123", "ABCD2345", Join{"127.0.0.1", 50123, "ABCD2345"}, {}},
        {"192.168.1.20:1", "abcd2345", Join{"192.168.1.20", 1, "ABCD2345"}, {}},
        {"[::1]:65535", "ZZZZ9999", Join{"::1", 65535, "ZZZZ9999"}, {}},
        {"127.0.0.1", "ABCD2345", {}, Error::missingPort},
        {"localhost:50123", "ABCD2345", {}, Error::notAnIPAddress},
        {":50123", "ABCD2345", {}, Error::notAnIPAddress},
        {"::1:80", "ABCD2345", {}, Error::unbracketedIPv6},
        {"127.0.0.1:0", "ABCD2345", {}, Error::badPort},
        {"127.0.0.1:65536", "ABCD2345", {}, Error::badPort},
        {"127.0.0.1:80x", "ABCD2345", {}, Error::badPort},
        {"127.0.0.1:-1", "ABCD2345", {}, Error::badPort},
        {"127.0.0.1:50123", "ABCD234", {}, Error::wrongCodeLength},
        {"127.0.0.1:50123", "ABCD23452", {}, Error::wrongCodeLength},
        {"127.0.0.1:50123", "ABCD2340", {}, Error::unknownCodeCharacter},
        {"127.0.0.1:50123", "ABCD 234", {}, Error::unknownCodeCharacter},
    };
    for (const AddressCase& entry : cases) {
        SCOPED_TRACE(std::string(entry.address) + " " + entry.code);
        std::optional<Error> whyNot;
        // Filled only when parsing fails, so it is copied out only when no configuration came
        // back.
        Error reported{};
        const auto configuration =
            TableJoinCard::joinConfiguration(entry.address, entry.code, &reported);
        if (!configuration.has_value()) {
            whyNot = reported;
        }
        EXPECT_EQ(configuration, entry.wanted);
        EXPECT_EQ(whyNot, entry.error);
    }
    // Input errors map to the sentences the card shows.
    EXPECT_EQ(TableJoinCard::inputErrorText(Error::wrongCodeLength, {}),
              "The pairing code is 8 characters long.");
}

class TableJoinCardOnLoopback : public ::testing::Test {
protected:
    // Hosts on `table` and gives what its user reads off the sheet.
    platform::session::TableLinkHosting host(Table& table)
    {
        // A default HostConfiguration, then startSharePlay run to completion on the actor, should
        // leave the link hosting with a port and pairing code.
        table.link->configure(HostConfiguration{});
        EXPECT_TRUE(
            tablelinktest::runToEnd(m_actor, table.coordinator->startSharePlay("Kalah", 7, 2)));
        EXPECT_TRUE(table.link->hosting().has_value());
        // When hosting failed, the EXPECT above has already recorded the failure, and an empty
        // hosting lets the test carry on rather than throw.
        return table.link->hosting().value_or(platform::session::TableLinkHosting{});
    }

    // Types into the card's fields and presses its Join button, as the user does.
    void typeAndJoin(TableJoinCard& card, const std::string& address, const std::string& code)
    {
        // The layout is rebuilt on every press, since each press changes the card's focus and
        // contents; an ASSERT failure here leaves only this lambda.
        const auto pressTag = [&](const std::string& tag) {
            const ViewLayout layout(card.body(), {700, 200});
            const auto element = layout.element(tag);
            ASSERT_TRUE(element.has_value()) << tag;
            ASSERT_TRUE(layout.activateButton(element->frame.center())) << tag;
        };
        pressTag("joinAddress");
        ASSERT_EQ(card.focusedField(), TableJoinCard::Field::address);
        // The field starts with the loopback address for a table on this machine.
        card.pressKey(TextEditingKey::moveToEnd);
        // Deletes one character at a time from the end until the prefilled address is gone.
        while (!card.address().text().empty()) {
            card.pressKey(TextEditingKey::deleteBackward);
        }
        card.insertText(address);
        pressTag("joinPairingCode");
        card.insertText(code);
        pressTag("joinButton");
    }

    std::string statusShown(TableJoinCard& card)
    {
        const ViewLayout layout(card.body(), {700, 200});
        for (const LayoutElement& element : layout.elements()) {
            // The status text may be the tagged element itself or sit inside it; the first text
            // found wins.
            if (element.isInside("joinStatus") || element.tag == "joinStatus") {
                if (element.kind == ElementKind::text) {
                    return element.content;
                }
            }
        }
        // An empty string means no status line is laid out.
        return {};
    }

    platform::MainActor m_actor;
};

TEST_F(TableJoinCardOnLoopback, JoinsAHostedTableWithItsAddressAndCode)
{
    Table hostTable(m_actor);
    Table joinTable(m_actor);
    const auto hosting = host(hostTable);
    TableJoinCard card(*joinTable.link, joinTable.coordinator);

    typeAndJoin(card, "127.0.0.1:" + std::to_string(hosting.port), hosting.pairingCode);
    EXPECT_TRUE(card.isJoining());
    EXPECT_EQ(statusShown(card), "Joining 127.0.0.1:" + std::to_string(hosting.port) + "…");
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] {
        return !card.isJoining() && hostTable.coordinator->isSharePlayActive.get() &&
               joinTable.coordinator->isSharePlayActive.get();
    }));
    EXPECT_EQ(statusShown(card), "Table Link Live!");
}

TEST_F(TableJoinCardOnLoopback, ARefusedCodeNobodyListeningAndATimeOutEachReadAsWhatHappened)
{
    Table hostTable(m_actor);
    const auto hosting = host(hostTable);
    // Picks whichever of two codes differs from the host's, so the code is always wrong.
    const std::string wrongCode = hosting.pairingCode == "22222222" ? "33333333" : "22222222";

    Table refusedTable(m_actor);
    TableJoinCard refused(*refusedTable.link, refusedTable.coordinator);
    typeAndJoin(refused, "127.0.0.1:" + std::to_string(hosting.port), wrongCode);
    // Pumping the actor lets the handshake run until the host turns the code down; the host must
    // not go live.
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !refused.isJoining(); }));
    EXPECT_EQ(statusShown(refused), VollarySharePlayCoordinator::joinRefusedBanner);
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
    TableJoinCard lonely(*lonelyTable.link, lonelyTable.coordinator);
    typeAndJoin(lonely, "127.0.0.1:" + std::to_string(closedPort), hosting.pairingCode);
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !lonely.isJoining(); }));
    EXPECT_EQ(statusShown(lonely), VollarySharePlayCoordinator::joinNobodyListeningBanner);

    // A listener that accepts and never says a word; the link waits a short while only.
    asio::ip::tcp::acceptor silent(m_actor.context(),
                                   asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    asio::ip::tcp::socket accepted(m_actor.context());
    // The accept has an empty handler: the listener takes the connection and sends nothing, so the
    // join can only end by its handshake timeout.
    silent.async_accept(accepted, [](const std::error_code&) {});
    Table waitingTable(m_actor);
    // 300 ms keeps the wait for the timeout short.
    waitingTable.link->setHandshakeTimeout(std::chrono::milliseconds(300));
    TableJoinCard waiting(*waitingTable.link, waitingTable.coordinator);
    typeAndJoin(waiting, "127.0.0.1:" + std::to_string(silent.local_endpoint().port()),
                hosting.pairingCode);
    // The acceptance reaches this actor on its own, maybe after the join has ended.
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !waiting.isJoining(); }));
    // Confirms the connection was made, so the banner reports a timeout and not a refused
    // connection.
    EXPECT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return accepted.is_open(); }))
        << "it did connect";
    EXPECT_EQ(statusShown(waiting), VollarySharePlayCoordinator::joinTimedOutBanner);
}

TEST_F(TableJoinCardOnLoopback, AMistypedFieldIsReportedBeforeTheLinkIsTouched)
{
    Table table(m_actor);
    TableJoinCard card(*table.link, table.coordinator);
    // Before any join the card shows no status.
    EXPECT_EQ(card.statusText(), std::nullopt);
    // No port, so the card stops at the missing-port error, stays idle and leaves the link
    // unconfigured.
    typeAndJoin(card, "127.0.0.1", "ABCD2345");
    EXPECT_FALSE(card.isJoining());
    EXPECT_FALSE(table.link->configuration().has_value());
    EXPECT_EQ(statusShown(card), "Type the host's address and port, as in 192.168.1.20:50123.");

    // Return in a field joins, and a corrected field clears the error.
    card.focus(TableJoinCard::Field::address);
    card.insertText(":1");
    card.focus(TableJoinCard::Field::pairingCode);
    card.pressKey(TextEditingKey::submit);
    EXPECT_TRUE(table.link->configuration().has_value());
    EXPECT_EQ(card.focusedField(), std::nullopt);
    // The join is allowed to finish before the table and card go out of scope.
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !card.isJoining(); }));
}

TEST_F(TableJoinCardOnLoopback, ATargetTypedElsewhereIsCheckedWholeAndShownInTheFields)
{
    Table table(m_actor);
    TableJoinCard card(*table.link, table.coordinator);
    // One character more than the code field holds: the field keeps eight, the check sees nine.
    card.join("127.0.0.1:4100", "ABCD23456");
    // The check sees all nine characters and fails, while the field below shows only the first
    // eight.
    EXPECT_EQ(card.inputError(), TableJoinCard::InputError::wrongCodeLength);
    EXPECT_FALSE(card.isJoining());
    EXPECT_FALSE(table.link->configuration().has_value());
    EXPECT_EQ(card.address().text(), "127.0.0.1:4100");
    EXPECT_EQ(card.pairingCode().text(), "ABCD2345");
    EXPECT_EQ(statusShown(card), "The pairing code is 8 characters long.");

    // The bracketed address is stored without brackets and the lower-case code is upper-cased
    // before the link is configured.
    card.join("[::1]:4100", "abcd2345");
    EXPECT_EQ(card.inputError(), std::nullopt);
    EXPECT_TRUE(card.isJoining());
    EXPECT_EQ(table.link->configuration(),
              (platform::session::TableLinkConfiguration{platform::session::JoinConfiguration{
                  .address = "::1", .port = 4100, .pairingCode = "ABCD2345"}}));
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return !card.isJoining(); }));
}

} // namespace
