/*
 * Checks which SSL mode a connection target gets and which connections made count as safe: only
 * sockets and loopback addresses may go without TLS.
 */
#include "ConnectionSecurity.h"

#include <gtest/gtest.h>

namespace {

using platform::cloud::ConnectionTarget;

TEST(ConnectionSecurity, OnlyAServerOnThisMachineIsSparedTls)
{
    // No value: the user's own mode, whatever it is, is left as it stands.
    const std::optional<std::string> own;
    // Every host of a comma list must be local, so one remote entry, as in
    // "/tmp,maps.example.org", forces "require", and so does a host address off the loopback even
    // beside "localhost". Only the weaker modes are raised; "verify-ca" and "verify-full" stand.
    const struct {
        ConnectionTarget target;
        std::optional<std::string> sslMode;
    } cases[] = {
        // The local server's default socket, a socket folder, the loopback interface: the
        // user's own mode, whatever it is.
        {{}, own},
        {{.host = "/var/run/postgresql"}, own},
        {{.host = "@abstract", .sslMode = "disable"}, "disable"},
        {{.host = "localhost", .sslMode = "prefer"}, "prefer"},
        {{.host = "127.0.0.1,::1,/tmp,"}, own},
        {{.hostAddress = "127.0.0.2"}, own},
        {{.hostAddress = "::ffff:127.0.0.1"}, own},
        // Anywhere else: TLS, at least as strictly as the user asked.
        {{.host = "maps.example.org"}, "require"},
        {{.host = "maps.example.org", .sslMode = "disable"}, "require"},
        {{.host = "maps.example.org", .sslMode = "allow"}, "require"},
        {{.host = "maps.example.org", .sslMode = "prefer"}, "require"},
        {{.host = "maps.example.org", .sslMode = "verify-full"}, "verify-full"},
        {{.host = "192.0.2.7", .sslMode = "verify-ca"}, "verify-ca"},
        {{.host = "/tmp,maps.example.org"}, "require"},
        {{.host = "localhost", .hostAddress = "192.0.2.7"}, "require"},
        {{.hostAddress = "::2"}, "require"},
        {{.host = "localhost.example.org"}, "require"},
        // A service file may name any host.
        {{.namesService = true}, "require"},
        {{.host = "/tmp", .namesService = true}, own},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(platform::cloud::sslModeFor(each.target), each.sslMode)
            << each.target.host.value_or("-") << " " << each.target.hostAddress.value_or("-");
    }
}

TEST(ConnectionSecurity, AConnectionMadeIsSafeOnlyEncryptedOrOnThisMachine)
{
    // Safety goes by what was reached: an encrypted connection is safe anywhere; an unencrypted
    // one only over a socket path or to "localhost" at a loopback address, and a host name with no
    // address is not safe.
    const struct {
        bool encrypted;
        const char* host;
        const char* address;
        bool safe;
    } cases[] = {
        {false, "/tmp/socket-folder", "", true},
        {false, "localhost", "127.0.0.1", true},
        {false, "localhost", "::1", true},
        {false, "maps.example.org", "192.0.2.7", false},
        {false, "localhost", "192.0.2.7", false},
        {false, "maps.example.org", "", false},
        {true, "maps.example.org", "192.0.2.7", true},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(platform::cloud::isSafeConnection(each.encrypted, each.host, each.address),
                  each.safe)
            << each.host << " " << each.address;
    }
}

} // namespace
