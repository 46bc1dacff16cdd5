#include "platform/session/GroupSession.h"

#include "GroupSessionCore.h"

#include <utility>

namespace platform::session {

GroupSession::Core::Core(GroupActivityDescriptor activity, MainActor& actor,
                         std::uint32_t sessionNumber, std::weak_ptr<TableLinkConnection> connection)
    : activity(std::move(activity))
    , sessionNumber(sessionNumber)
    , inbound(actor, inboundCapacity, BufferingPolicy::keepOldest)
    , m_connection(std::move(connection))
{
}

void GroupSession::Core::join()
{
    if (state == GroupSessionState::waiting) {
        changeState(GroupSessionState::joined);
    }
}

bool GroupSession::Core::send(std::string_view data) const
{
    if (state != GroupSessionState::joined) {
        return false;
    }
    const std::shared_ptr<TableLinkConnection> connection = m_connection.lock();
    if (!connection) {
        return false;
    }
    return connection->send(FrameKind::message, encodeMessagePayload(sessionNumber, data));
}

void GroupSession::Core::receive(std::string data)
{
    if (state != GroupSessionState::invalidated) {
        inbound.continuation().yield(std::move(data));
    }
}

void GroupSession::Core::invalidate()
{
    if (state == GroupSessionState::invalidated) {
        return;
    }
    m_connection.reset();
    inbound.continuation().finish();
    changeState(GroupSessionState::invalidated);
}

void GroupSession::Core::changeState(GroupSessionState newState)
{
    state = newState;
    stateChanged.emit(newState);
}

GroupSession::GroupSession(std::shared_ptr<Core> core)
    : m_core(std::move(core))
{
}

const GroupActivityDescriptor& GroupSession::activity() const
{
    return m_core->activity;
}

GroupSessionState GroupSession::state() const
{
    return m_core->state;
}

Subscription GroupSession::subscribeState(std::function<void(GroupSessionState)> subscriber)
{
    subscriber(m_core->state);
    return m_core->stateChanged.connect(std::move(subscriber));
}

void GroupSession::join()
{
    m_core->join();
}

} // namespace platform::session
