#pragma once

// The table link's side of a session: where the link puts what arrives for it, how it reaches
// the other table and the one place its state changes.

#include "TableLinkConnection.h"

#include "platform/core/MainActor.h"
#include "platform/core/Signal.h"
#include "platform/session/AsyncStream.h"
#include "platform/session/GroupActivity.h"
#include "platform/session/GroupSessionState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::session {

class GroupSessionCore {
public:
    // Messages buffered for a reader that has not come yet, or falls behind; beyond this the
    // other table is flooding and what it sends is dropped.
    static constexpr std::size_t inboundCapacity = 1024;

    // `hangUp` closes the connection the session runs over, for leave().
    GroupSessionCore(GroupActivityDescriptor activity, MainActor& actor,
                     std::uint32_t sessionNumber, std::weak_ptr<TableLinkConnection> connection,
                     std::function<void()> hangUp);

    void join();
    // Invalidates the session, then hangs up; nothing once invalidated.
    void leave();
    // True when queued on the connection.
    bool send(std::string_view data) const;
    void receive(std::string data);
    // Final: ends the messages stream after what is buffered and cuts the session off its
    // connection.
    void invalidate();

    const GroupActivityDescriptor activity;
    const std::uint32_t sessionNumber;
    GroupSessionState state = GroupSessionState::waiting;
    Signal<GroupSessionState> stateChanged;
    AsyncStream<std::string> inbound;

private:
    void changeState(GroupSessionState newState);

    std::weak_ptr<TableLinkConnection> m_connection;
    std::function<void()> m_hangUp;
};

} // namespace platform::session
