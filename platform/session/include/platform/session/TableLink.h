#pragma once

// The table link: group sessions between two tables over TCP, standing in for the platform's
// group activities. One table is configured to host: activating an activity there listens on a
// port and makes a random pairing code, which the user reads off hosting() and gives to the
// other player. The other table is configured to join with the host's address, port and that
// code: activating there connects and pairs. The code never travels: it keys the connection's
// encryption (TableLinkSeal.h), so only a table that holds it pairs, and everything after the
// key exchange is sealed, on loopback as on the network. Once paired, both tables receive a
// session of the host's activity through sessions(). Where a table hosts by default is the
// table link's setting (TableLinkSettings.h).
//
// The sockets, key agreement, handshakes and sealing run on a thread of the link's own, so that
// no network step waits for the main actor's next frame. Every completion, session, state change
// and message is delivered on the main actor, and the link is used from the main actor only.
// Nothing is logged, the pairing code least of all.

#include "platform/core/Published.h"
#include "platform/session/AsyncStream.h"
#include "platform/session/GroupActivity.h"
#include "platform/session/GroupSession.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {
class MainActor;
}

namespace platform::session {

struct HostConfiguration {
    // 0 lets the system pick a free port; hosting() tells which.
    std::uint16_t port = 0;
    // Loopback unless the user chooses to open the table to the network.
    std::string bindAddress = "127.0.0.1";

    friend bool operator==(const HostConfiguration&, const HostConfiguration&) = default;
};

struct JoinConfiguration {
    // An IPv4 or IPv6 address literal; names are not looked up.
    std::string address;
    std::uint16_t port = 0;
    std::string pairingCode;

    friend bool operator==(const JoinConfiguration&, const JoinConfiguration&) = default;
};

using TableLinkConfiguration = std::variant<HostConfiguration, JoinConfiguration>;

// What the hosting table shows its user.
struct TableLinkHosting {
    std::uint16_t port = 0;
    std::string pairingCode;

    friend bool operator==(const TableLinkHosting&, const TableLinkHosting&) = default;
};

// How an activation ended.
enum class TableLinkOutcome {
    // Hosting: listening. Joining: paired, the host's session on its way.
    activated,
    // Neither hosting nor joining is configured, or the link is going away.
    notConfigured,
    // Another activation is under way.
    alreadyActivating,
    // The configured address is not an address literal.
    badAddress,
    // The host's machine answered that nothing listens on the port.
    nobodyListening,
    // The host turned the pairing code down, or it is paired with another table already.
    refused,
    // The host closed the connection before pairing without saying why: its own deadline for
    // the hello passed, it was crowded, or it went away.
    hungUp,
    // The host was not reached, or did not answer, within the handshake time-out.
    timedOut,
    // Anything else: failureText says what, when the system said.
    failed,
};

struct TableLinkActivation {
    TableLinkOutcome outcome = TableLinkOutcome::failed;
    // The system's words for a failed activation, empty when it gave none.
    std::string failureText;

    bool succeeded() const { return outcome == TableLinkOutcome::activated; }
    explicit operator bool() const { return succeeded(); }

    friend bool operator==(const TableLinkActivation&, const TableLinkActivation&) = default;
};

class TableLink : public ObservableObject {
public:
    // Pairing codes are this many characters from pairingCodeAlphabet (40 random bits).
    static constexpr std::size_t pairingCodeLength = 8;
    static constexpr std::string_view pairingCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    // How long a joining table waits to be paired, unless told otherwise, whatever the host
    // does meanwhile. The host gives each step of a handshake only a few seconds.
    static constexpr std::chrono::seconds handshakeTimeout{10};

    // The application's link, on the shared main actor; never configured until told.
    static TableLink& shared();

    // The actor must outlive the link.
    explicit TableLink(MainActor& actor);
    // Closes every connection, invalidates the current session and ends the sessions streams.
    ~TableLink() override;
    TableLink(const TableLink&) = delete;
    TableLink& operator=(const TableLink&) = delete;

    MainActor& mainActor() const;

    // Takes effect at the next activation; what runs keeps running until then.
    void configure(TableLinkConfiguration configuration);
    void clearConfiguration();
    const std::optional<TableLinkConfiguration>& configuration() const;

    // While hosting: the port listened on and the pairing code. objectWillChange fires before it
    // changes.
    const std::optional<TableLinkHosting>& hosting() const;

    // The time a join may take from connecting to paired; handshakeTimeout until changed. Takes
    // effect at the next join.
    void setHandshakeTimeout(std::chrono::steady_clock::duration timeout);

    ActivationResult prepareForActivation() const;
    // Hosting: listens (keeping the listener and code of an earlier activation on the same
    // configuration) and, when a table is paired already, replaces its session with one of this
    // activity; activated once listening. Joining: drops any earlier connection, connects, pairs
    // and receives the host's session; activated once paired, else why not. Not configured or
    // already activating leaves everything as it was. The joining table's own activity is not
    // used: both play the host's.
    asio::awaitable<TableLinkActivation> activate(GroupActivityDescriptor activity);

    // How many pairing codes this table has found wrong while hosting, since it was made: what a
    // crowd of guessers got to try. Any thread.
    std::uint64_t wrongCodesHeard() const;

    // The sessions for this activity identifier that begin after this call, the first paired
    // session of each table included.
    AsyncStream<std::shared_ptr<GroupSession>> sessions(std::string_view activityIdentifier);

private:
    class IoThread;
    class Impl;
    // Declared first, so that it goes last: its context holds handlers that hold the link.
    std::unique_ptr<IoThread> m_ioThread;
    std::shared_ptr<Impl> m_impl;
};

} // namespace platform::session
