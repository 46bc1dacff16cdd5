#pragma once

// The hosting table's pairing code: drawn from the operating system's random source, compared in
// time that does not depend on where an offered code differs.

#include <optional>
#include <string>
#include <string_view>

namespace platform::session {

// Nothing when the random source fails.
std::optional<std::string> makePairingCode();
bool pairingCodesMatch(std::string_view expected, std::string_view offered);

} // namespace platform::session
