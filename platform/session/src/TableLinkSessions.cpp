/*
 * Keeps one GroupSessionCore at a time and hands a GroupSession wrapping it to every live stream
 * registered for its activity. begin ends the session before making the next; end and receive
 * compare the connection they are given with the current one, so a stale connection neither ends
 * nor feeds the session that replaced it. After close, begin does nothing and receive finds no
 * session.
 */
#include "TableLinkSessions.h"

#include "TableLinkConnection.h"

#include <algorithm>
#include <utility>

namespace platform::session {

TableLinkSessions::TableLinkSessions(MainActor& actor)
    : m_actor(actor)
{
}

AsyncStream<std::shared_ptr<GroupSession>>
TableLinkSessions::stream(std::string_view activityIdentifier)
{
    // Once a reader falls behind, only the newest sessionsBuffered sessions are kept.
    AsyncStream<std::shared_ptr<GroupSession>> stream(m_actor, sessionsBuffered,
                                                      BufferingPolicy::keepNewest);
    // A stream asked for after close is finished before it is returned.
    if (m_isClosed) {
        stream.continuation().finish();
    } else {
        m_streams.push_back({std::string(activityIdentifier), stream.continuation()});
    }
    return stream;
}

void TableLinkSessions::begin(std::uint32_t sessionNumber, GroupActivityDescriptor activity,
                              const std::shared_ptr<TableLinkConnection>& connection,
                              std::function<void()> hangUp)
{
    // A connection that closed before its session got here has no session to begin.
    if (m_isClosed || !connection || !connection->isOpen()) {
        return;
    }
    // With null, end invalidates whatever session is current, whatever connection it runs over.
    end(nullptr);
    // Copied before the descriptor is moved into the core.
    const std::string activityIdentifier = activity.activityIdentifier;
    m_connection = connection;
    m_core = std::make_shared<GroupSessionCore>(std::move(activity), m_actor, sessionNumber,
                                                connection, std::move(hangUp));
    const auto session = std::make_shared<GroupSession>(m_core);
    // Streams whose readers have gone are pruned first, so they are not yielded to and the list
    // does not keep growing.
    std::erase_if(m_streams,
                  [](const StreamEntry& entry) { return entry.continuation.isTerminated(); });
    for (const auto& entry : m_streams) {
        if (entry.activityIdentifier == activityIdentifier) {
            entry.continuation.yield(session);
        }
    }
}

void TableLinkSessions::end(const std::shared_ptr<TableLinkConnection>& connection)
{
    // A connection other than the current one closing leaves the current session running.
    if (connection && connection != m_connection) {
        return;
    }
    m_connection.reset();
    // Held here: the state's subscribers may let go of their session.
    if (const auto core = std::exchange(m_core, nullptr)) {
        core->invalidate();
    }
}

void TableLinkSessions::receive(std::uint32_t sessionNumber, std::string data,
                                const std::shared_ptr<TableLinkConnection>& sender)
{
    // A message of a session that has been replaced is not the new session's.
    if (sender && m_core && m_connection == sender && sessionNumber == m_core->sessionNumber) {
        m_core->receive(std::move(data));
    }
}

void TableLinkSessions::close()
{
    // Set before the session ends, so a begin made while closing does nothing.
    m_isClosed = true;
    end(nullptr);
    for (const auto& entry : m_streams) {
        entry.continuation.finish();
    }
    m_streams.clear();
}

} // namespace platform::session
