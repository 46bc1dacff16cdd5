/*
 * Decides when a cloud connection must be encrypted. isLocalHost classifies one host entry as a
 * socket folder, "localhost" or a loopback address. sslModeFor chooses the sslmode to connect
 * with: the user's own mode for all-local targets, otherwise an encrypting mode. isSafeConnection
 * checks the connection that was actually made.
 */
#include "ConnectionSecurity.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform::cloud {

namespace {

bool isSocketFolder(std::string_view host)
{
    // A leading '/' or '@' marks a Unix socket rather than a network host.
    return host.starts_with('/') || host.starts_with('@');
}

bool isLoopbackAddress(std::string_view address)
{
    const std::string text(address);
    // Sixteen bytes fit IPv6; IPv4 fills only the first four.
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
        return bytes[0] == 127;
    }
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
        return false;
    }
    constexpr std::array<unsigned char, 16> loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 1};
    constexpr std::array<unsigned char, 12> mappedPrefix = {0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xFF, 0xFF};
    const bool mapped = std::equal(mappedPrefix.begin(), mappedPrefix.end(), bytes.begin());
    // For IPv6 only ::1 and IPv4-mapped ::ffff:127.x.x.x count; "::2" does not.
    return bytes == loopback || (mapped && bytes[12] == 127);
}

// Whether every entry of a comma-separated list is local; an empty entry stands for libpq's
// default, the socket folder of the local server.
bool allLocal(std::string_view list)
{
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view entry = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!entry.empty() && !isLocalHost(entry)) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

} // namespace

bool isLocalHost(std::string_view host)
{
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char each) { return static_cast<char>(std::tolower(each)); });
    // Only the "localhost" comparison ignores case; the socket and address checks see the host as
    // given.
    return isSocketFolder(host) || lower == "localhost" || isLoopbackAddress(host);
}

std::optional<std::string> sslModeFor(const ConnectionTarget& target)
{
    const bool hostsGiven = target.host || target.hostAddress;
    // With no host or hostaddr, a named service may supply a remote host, so that target counts as
    // remote. With neither hosts nor a service, libpq's local socket default applies.
    const bool local = (hostsGiven || !target.namesService) && allLocal(target.host.value_or("")) &&
                       allLocal(target.hostAddress.value_or(""));
    if (local) {
        // A local target keeps the user's sslmode, which may be none.
        return target.sslMode;
    }
    constexpr std::array<std::string_view, 3> encrypting = {"require", "verify-ca", "verify-full"};
    if (target.sslMode &&
        std::find(encrypting.begin(), encrypting.end(), *target.sslMode) != encrypting.end()) {
        return target.sslMode;
    }
    // A remote target with "disable", "allow", "prefer" or no mode is forced to "require".
    return std::string("require");
}

bool isSafeConnection(bool encrypted, std::string_view connectedHost,
                      std::string_view connectedAddress)
{
    if (encrypted) {
        return true;
    }
    // With no address, only a socket-folder host is accepted unencrypted; otherwise the address
    // must be loopback.
    if (connectedAddress.empty()) {
        return isSocketFolder(connectedHost);
    }
    return isLoopbackAddress(connectedAddress);
}

} // namespace platform::cloud
