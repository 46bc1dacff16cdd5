/*
 * Turns the frames of one paired connection into handler calls: meaningOf sorts an opened frame by
 * its kind and the side that sent it, and handle passes a session announcement to onSession and a
 * message to onMessage. adopt makes the connection and wires its frame and close callbacks. drop,
 * dropIfClosedByPeer and shutDown clear m_connection before closing it. A count of messages handed
 * on but not yet reported back by messageDelivered caps how many the main actor can have waiting.
 */
#include "TableLinkPeer.h"

#include "GroupSessionCore.h"

#include <utility>

namespace platform::session {

PeerFrameMeaning meaningOf(const Frame& opened, LinkSide senderSide)
{
    switch (opened.kind) {
    case FrameKind::message:
        if (std::optional<MessagePayload> message = decodeMessagePayload(opened.payload)) {
            return *message;
        }
        return Dropped{};
    case FrameKind::session:
        // Only the host starts sessions.
        if (senderSide != LinkSide::host) {
            return Dropped{};
        }
        if (std::optional<SessionAnnouncement> announcement =
                decodeSessionAnnouncement(opened.payload)) {
            return std::move(*announcement);
        }
        return Dropped{};
    case FrameKind::hello:
    case FrameKind::refused:
    case FrameKind::keyShare:
    case FrameKind::sealed:
    case FrameKind::keepAlive:
        return Dropped{};
    }
    // Kinds this table does not know are dropped.
    return Dropped{};
}

TableLinkPeer::TableLinkPeer(Handlers handlers)
    : m_handlers(std::move(handlers))
{
}

void TableLinkPeer::adopt(asio::ip::tcp::socket socket, FrameSeal seal, LinkSide otherSide,
                          std::chrono::steady_clock::duration silenceLimit)
{
    // m_connection is overwritten without being closed, so a connection still held here when adopt
    // runs is only released.
    m_connection =
        std::make_shared<TableLinkConnection>(std::move(socket), std::move(seal), silenceLimit);
    m_otherSide = otherSide;
    const WeakConnection weakConnection = m_connection;
    m_connection->start(
        [this, weakConnection](Frame frame) { handle(frame, weakConnection.lock()); },
        [this, weakConnection] {
            Connection closed = weakConnection.lock();
            // When drop or shutDown has already cleared m_connection, or it holds a different
            // connection, it is left alone; onClosed still hears of this one, as null once it is
            // gone.
            if (m_connection == closed) {
                m_connection.reset();
            }
            m_handlers.onClosed(std::move(closed));
        });
}

bool TableLinkPeer::announce(const SessionAnnouncement& announcement)
{
    const std::optional<std::string> payload = encodeSessionAnnouncement(announcement);
    return m_connection && payload && m_connection->send(FrameKind::session, *payload);
}

void TableLinkPeer::drop()
{
    // Clearing m_connection before close() means isPaired() is already false when onClosed runs,
    // and a close callback that arrives later finds m_connection no longer equal to this
    // connection.
    if (Connection connection = std::exchange(m_connection, nullptr)) {
        connection->close();
        m_handlers.onClosed(std::move(connection));
    }
}

void TableLinkPeer::dropIfClosedByPeer()
{
    if (m_connection && m_connection->hasPeerClosed()) {
        drop();
    }
}

void TableLinkPeer::shutDown()
{
    if (const Connection connection = std::exchange(m_connection, nullptr)) {
        connection->close();
    }
}

void TableLinkPeer::handle(const Frame& frame, const Connection& from)
{
    PeerFrameMeaning meaning = meaningOf(frame, m_otherSide);
    if (auto* announcement = std::get_if<SessionAnnouncement>(&meaning)) {
        m_handlers.onSession(std::move(*announcement), from);
        return;
    }
    if (const auto* message = std::get_if<MessagePayload>(&meaning)) {
        // With inboundCapacity messages not yet delivered, further messages are dropped without
        // being counted, so the count never goes past the cap.
        if (m_messagesInFlight >= GroupSessionCore::inboundCapacity) {
            return;
        }
        ++m_messagesInFlight;
        m_handlers.onMessage(message->sessionNumber, std::string(message->data), from);
    }
}

} // namespace platform::session
