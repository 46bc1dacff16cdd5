#pragma once

// The paired connection of a table link, to the host or to the joining table, and what its
// frames mean (meaningOf): a session announcement from the host begins a session, a message goes
// to the session it names, and every other frame is dropped. Beyond what a session buffers, the
// other table is flooding: its messages are dropped here, before they fill the main actor's
// queue. The handlers hold the connection weakly, so that a job still queued when the link goes
// is never the last owner of a connection whose timers and socket belong to the I/O context.
//
// I/O thread only; messageDelivered() from the main actor.

#include "TableLinkConnection.h"

#include "platform/session/TableLinkHandshake.h"

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace platform::session {

// A frame that asks for nothing.
struct Dropped {};

using PeerFrameMeaning = std::variant<Dropped, SessionAnnouncement, MessagePayload>;

// What an opened frame from the table at `senderSide` asks for; a message's data points into
// the frame.
PeerFrameMeaning meaningOf(const Frame& opened, LinkSide senderSide);

class TableLinkPeer {
public:
    using Connection = std::shared_ptr<TableLinkConnection>;
    using WeakConnection = std::weak_ptr<TableLinkConnection>;

    struct Handlers {
        std::function<void(SessionAnnouncement, WeakConnection)> onSession;
        std::function<void(std::uint32_t sessionNumber, std::string data, WeakConnection)>
            onMessage;
        // The connection the other side closed or that failed; null when it went already.
        std::function<void(Connection)> onClosed;
    };

    // The handlers run on the I/O thread and must not outlive what they refer to.
    explicit TableLinkPeer(Handlers handlers);

    // Pairs with the table at the other end of the socket, replacing no connection: drop() the
    // one before first.
    void
    adopt(asio::ip::tcp::socket socket, FrameSeal seal, LinkSide otherSide,
          std::chrono::steady_clock::duration silenceLimit = TableLinkConnection::silenceLimit);
    bool isPaired() const { return m_connection != nullptr; }
    bool leadsToHost() const { return m_connection && m_otherSide == LinkSide::host; }
    const Connection& connection() const { return m_connection; }

    // Queues the announcement for the joining table; false when it could not be.
    bool announce(const SessionAnnouncement& announcement);
    // Closes the connection from this side, telling onClosed.
    void drop();
    // Drops the connection when the other table has closed its end already.
    void dropIfClosedByPeer();
    // Closes the connection without a word to anyone: the link is going.
    void shutDown();

    // One message handed on by onMessage has reached the main actor.
    void messageDelivered() { --m_messagesInFlight; }

private:
    void handle(const Frame& frame, const Connection& from);

    Handlers m_handlers;
    Connection m_connection;
    LinkSide m_otherSide = LinkSide::joiner;
    std::atomic<std::size_t> m_messagesInFlight = 0;
};

} // namespace platform::session
