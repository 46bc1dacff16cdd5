#pragma once

// One group session between two tables: the activity both play, its state and joining it. The
// table link makes sessions and delivers them through its sessions stream; a session's messages
// go through a GroupSessionMessenger. Main actor only.

#include "platform/core/Signal.h"
#include "platform/session/GroupActivity.h"
#include "platform/session/GroupSessionState.h"

#include <functional>
#include <memory>

namespace platform::session {

// The table link's side of a session; only the link makes one.
class GroupSessionCore;

class GroupSession {
public:
    explicit GroupSession(std::shared_ptr<GroupSessionCore> core);
    GroupSession(const GroupSession&) = delete;
    GroupSession& operator=(const GroupSession&) = delete;

    const GroupActivityDescriptor& activity() const;
    GroupSessionState state() const;
    // Calls `subscriber` at once with the current state, then with every later one once it has
    // taken effect, as long as the subscription lasts.
    Subscription subscribeState(std::function<void(GroupSessionState)> subscriber);

    // Waiting becomes joined; any other state stays as it is.
    void join();
    // Ends the session from this side and hangs up on the other table, whose session ends too;
    // a host is free to pair with the next table at once. Invalidated from now on.
    void leave();

private:
    friend class GroupSessionMessenger;

    std::shared_ptr<GroupSessionCore> m_core;
};

} // namespace platform::session
