#pragma once

// The table link's pairing, as bytes: the joining table's answer to the host's key share, the
// host's check of it, and the session announcement the host answers with, which is also how it
// replaces a session later. Pure functions, so that the same code reads a socket's frames and a
// fuzzer's bytes.

#include "platform/session/GroupActivity.h"
#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkSeal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::session {

enum class HelloCheck { pairingCodeMatches, wrongPairingCode, notAHello };

// The joining table's side once it has the host's first frame: the hello to send and the seal
// of the connection.
struct Greeting {
    std::string helloPayload;
    FrameSeal seal;
};

// Nothing unless the frame is a key share whose share is a usable group element. The joining
// table's part of the exchange is drawn afresh for the host's session id.
std::optional<Greeting> greetHost(const Frame& keyShareFrame, std::string_view pairingCode);
// The same with the joining table's scalar given, for tests and the fuzzer.
std::optional<Greeting> greetHost(const Frame& keyShareFrame, std::string_view pairingCode,
                                  const KeyScalar& joinerScalar);

struct HelloOutcome {
    HelloCheck check = HelloCheck::notAHello;
    // The host's seal of the connection, once the code matches.
    std::optional<FrameSeal> seal;
};

// The host's check of the first frame a joining table sends, against the host's part of the
// exchange for this connection, made under its code: the hello's sealed part opens only under the
// keys of the same code. Nothing of the code is compared in the clear, and nothing the host
// answers tells a table more than whether the one code it played with was right.
HelloOutcome checkHello(const Frame& frame, const KeyPair& hostKey);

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
