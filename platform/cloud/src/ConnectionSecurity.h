#pragma once

// Whether a connection to the cloud database must be encrypted. A connection string holds a
// password, and whoever sits between this machine and another can read or change what crosses
// in the clear; only a server on this machine, reached over a Unix socket or the loopback
// interface, is spared TLS.

#include <optional>
#include <string>
#include <string_view>

namespace platform::cloud {

// The settings that decide where libpq connects and how, each as the connection string or,
// failing that, the environment gives it; none where neither does.
struct ConnectionTarget {
    std::optional<std::string> host;
    std::optional<std::string> hostAddress;
    std::optional<std::string> sslMode;
    // A service file entry may name any host.
    bool namesService = false;
};

// Whether one entry of a host or hostaddr list is this machine: a socket folder (an absolute
// path, or '@' for Linux's abstract sockets), the name "localhost" or a loopback address.
bool isLocalHost(std::string_view host);

// The sslmode to connect with: the target's own when every host it may reach is local, else
// that mode when it already demands TLS ("require", "verify-ca", "verify-full"), else
// "require". Nothing when the target's own mode stands and it has none.
std::optional<std::string> sslModeFor(const ConnectionTarget& target);

// Whether a connection made is safe as it stands: encrypted, or to a Unix socket (a socket
// folder for a host and no address) or a loopback address. The arguments are what libpq
// reports of the connection.
bool isSafeConnection(bool encrypted, std::string_view connectedHost,
                      std::string_view connectedAddress);

} // namespace platform::cloud
