#pragma once

// The table link's pairing, as bytes: the host's check of a joining table's first frame, and the
// session announcement the host answers with, which is also how it replaces a session later.
// Pure functions, so that the same code reads a socket's frames and a fuzzer's bytes.

#include "platform/session/GroupActivity.h"
#include "platform/session/TableLinkFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::session {

enum class HelloCheck { pairingCodeMatches, wrongPairingCode, notAHello };

// In time that does not depend on where a wrong code differs.
HelloCheck checkHello(const Frame& frame, std::string_view pairingCode);

struct SessionAnnouncement {
    std::uint32_t sessionNumber = 0;
    GroupActivityDescriptor activity;

    friend bool operator==(const SessionAnnouncement&, const SessionAnnouncement&) = default;
};

// The payload of a session frame; nothing when the activity does not encode or is too long to
// travel.
std::optional<std::string> encodeSessionAnnouncement(const SessionAnnouncement& announcement);
// Nothing unless every field is there with its type and the activity type is one this table
// knows.
std::optional<SessionAnnouncement> decodeSessionAnnouncement(std::string_view payload);

} // namespace platform::session
