#pragma once

// The sessions a table link hands out: the streams that wait for sessions of an activity, and
// the one current session with the connection it runs over. A session begins only over a
// connection that is still open and replaces the one before it; a message reaches the current
// session only from its own connection and under its number, so that a replaced session hears
// nothing meant for the next and a stranger's connection reaches none. Once closed, the current
// session is invalidated, every stream ends and later streams end at once.
//
// Main actor only.

#include "GroupSessionCore.h"

#include "platform/session/AsyncStream.h"
#include "platform/session/GroupActivity.h"
#include "platform/session/GroupSession.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class MainActor;
}

namespace platform::session {

class TableLinkConnection;

class TableLinkSessions {
public:
    // Sessions not yet taken by a stream's reader; only the newest matter.
    static constexpr std::size_t sessionsBuffered = 4;

    // The actor must outlive the registry.
    explicit TableLinkSessions(MainActor& actor);

    // The sessions of this activity that begin from now on.
    AsyncStream<std::shared_ptr<GroupSession>> stream(std::string_view activityIdentifier);
    // `hangUp` closes `connection` when the session is left from this side.
    void begin(std::uint32_t sessionNumber, GroupActivityDescriptor activity,
               const std::shared_ptr<TableLinkConnection>& connection,
               std::function<void()> hangUp);
    // Ends the current session; given a connection, only when the session runs over it.
    void end(const std::shared_ptr<TableLinkConnection>& connection);
    // A message the other table sent over `sender` for session `sessionNumber`.
    void receive(std::uint32_t sessionNumber, std::string data,
                 const std::shared_ptr<TableLinkConnection>& sender);
    void close();

    // The current session's state, for those that watch the registry from outside.
    const std::shared_ptr<GroupSessionCore>& current() const { return m_core; }

private:
    struct StreamEntry {
        std::string activityIdentifier;
        AsyncStream<std::shared_ptr<GroupSession>>::Continuation continuation;
    };

    MainActor& m_actor;
    std::shared_ptr<GroupSessionCore> m_core;
    std::shared_ptr<TableLinkConnection> m_connection;
    std::vector<StreamEntry> m_streams;
    bool m_isClosed = false;
};

} // namespace platform::session
