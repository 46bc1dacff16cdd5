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
#include "platform/session/TableLinkTypes.h"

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

class TableLink : public ObservableObject {
public:
    static constexpr std::size_t pairingCodeLength = session::pairingCodeLength;
    static constexpr std::string_view pairingCodeAlphabet = session::pairingCodeAlphabet;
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
    // How long a paired connection may stay silent, keep-alive frames included, before it is
    // taken to be gone (TableLinkConnection.h); takes effect at the next pairing.
    void setSilenceLimit(std::chrono::steady_clock::duration limit);

    ActivationResult prepareForActivation() const;
    // Hosting: listens (keeping the listener and code of an earlier activation on the same
    // configuration) and, when a table is paired already, replaces its session with one of this
    // activity; activated once listening. Joining: drops any earlier connection, connects, pairs
    // and receives the host's session; activated once paired, else why not. Not configured or
    // already activating leaves everything as it was. Of the joining table's own activity only
    // the identifier is used: both play the host's, and a host whose activity has another
    // identifier is left again, the join failed.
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
