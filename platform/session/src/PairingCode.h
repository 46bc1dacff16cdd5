#pragma once

// The hosting table's pairing code, drawn from the operating system's random source. It is never
// compared as text: only a table that holds it can seal frames the host opens.

#include <optional>
#include <string>

namespace platform::session {

// Nothing when the random source fails.
std::optional<std::string> makePairingCode();

} // namespace platform::session
