#pragma once

// The states of a group session (GroupSession.h), shared with the link's side of it.

namespace platform::session {

// Waiting: delivered, not joined yet. Joined: messages may be sent. Invalidated: the other
// table went away, the session was replaced by a newer one or the link ended; final.
enum class GroupSessionState { waiting, joined, invalidated };

} // namespace platform::session
