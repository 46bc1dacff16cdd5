/*
 * Passes each of a session's public calls to its shared core, where the table link sets its state
 * and delivers its messages, so every copy of the session sees the same values.
 */
#include "platform/session/GroupSession.h"

#include "GroupSessionCore.h"

#include <utility>

namespace platform::session {

GroupSession::GroupSession(std::shared_ptr<GroupSessionCore> core)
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
    // A new subscriber hears the current state at once, then each later change.
    subscriber(m_core->state);
    return m_core->stateChanged.connect(std::move(subscriber));
}

void GroupSession::join()
{
    m_core->join();
}

void GroupSession::leave()
{
    m_core->leave();
}

} // namespace platform::session
