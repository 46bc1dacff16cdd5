/*
 * Keeps one session's state, its messages and its way to the other table. The state only moves
 * forward: waiting, then joined through join(), then invalidated, which is final. Sending works
 * only while joined and the connection still lives. Arrivals are buffered in inbound until
 * invalidation finishes that stream.
 */
#include "GroupSessionCore.h"

#include <utility>

namespace platform::session {

GroupSessionCore::GroupSessionCore(GroupActivityDescriptor activity, MainActor& actor,
                                   std::uint32_t sessionNumber,
                                   std::weak_ptr<TableLinkConnection> connection,
                                   std::function<void()> hangUp)
    : activity(std::move(activity))
    , sessionNumber(sessionNumber)
    , inbound(actor, inboundCapacity, BufferingPolicy::keepOldest)
    , m_connection(std::move(connection))
    , m_hangUp(std::move(hangUp))
{
}

void GroupSessionCore::leave()
{
    // The hang-up is taken before invalidate() clears it, so only a session still current closes
    // its connection; a second leave() finds nothing to call.
    std::function<void()> hangUp = std::move(m_hangUp);
    invalidate();
    if (hangUp) {
        hangUp();
    }
}

void GroupSessionCore::join()
{
    if (state == GroupSessionState::waiting) {
        changeState(GroupSessionState::joined);
    }
}

bool GroupSessionCore::send(std::string_view data) const
{
    if (state != GroupSessionState::joined) {
        return false;
    }
    // The session holds the connection weakly and never keeps it open; once it is gone, send
    // reports false.
    const std::shared_ptr<TableLinkConnection> connection = m_connection.lock();
    if (!connection) {
        return false;
    }
    return connection->send(FrameKind::message, encodeMessagePayload(sessionNumber, data));
}

void GroupSessionCore::receive(std::string data)
{
    // After invalidation the stream is finished, so late messages are dropped.
    if (state != GroupSessionState::invalidated) {
        inbound.continuation().yield(std::move(data));
    }
}

void GroupSessionCore::invalidate()
{
    if (state == GroupSessionState::invalidated) {
        return;
    }
    m_connection.reset();
    // Only the current session may hang up its connection: a replaced one has none of its own.
    m_hangUp = nullptr;
    inbound.continuation().finish();
    changeState(GroupSessionState::invalidated);
}

void GroupSessionCore::changeState(GroupSessionState newState)
{
    // State is set before the signal fires, so a subscriber that reads state() sees the new value.
    state = newState;
    stateChanged.emit(newState);
}

} // namespace platform::session
