/*
 * Sends and reads one session's messages through its core; the participants argument is unused, so
 * every message goes over the session's one connection.
 */
#include "platform/session/GroupSessionMessenger.h"

#include "GroupSessionCore.h"

namespace platform::session {

GroupSessionMessenger::GroupSessionMessenger(std::shared_ptr<GroupSession> session)
    : m_session(std::move(session))
{
}

bool GroupSessionMessenger::send(std::string_view data, Participants)
{
    return m_session->m_core->send(data);
}

AsyncStream<std::string> GroupSessionMessenger::messages()
{
    return m_session->m_core->inbound;
}

} // namespace platform::session
