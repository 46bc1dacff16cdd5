#pragma once

// Moves the calling process into a user and network namespace of its own, with loopback up,
// multicast on and the multicast range routed to loopback, so that tests may multicast without
// reaching any real network. Must be called before the process starts a second thread.

#include <optional>
#include <string>

namespace platform::peers::testing {

// Nothing once inside (also on later calls); otherwise why the namespace could not be made.
std::optional<std::string> enterPrivateNetworkNamespace();

// Inside the namespace only: takes loopback down, so every datagram is lost until it comes
// back up with its multicast route. Nothing on success, else what failed.
std::optional<std::string> takeLoopbackDown();
std::optional<std::string> bringLoopbackBackUp();

} // namespace platform::peers::testing
