#pragma once

// Where the table link listens by default: the environment variable, else a line
// "host = <where>" in a settings file under the XDG config folder, else loopback on a port the
// system picks. <where> is "loopback" or "network" (every IPv4 interface), or an address literal,
// each optionally followed by ":<port>"; an IPv6 literal with a port is written in brackets.
// "network" without a port listens on defaultNetworkPort, so that a partner's table can keep
// the same address from one evening to the next.

#include "platform/session/TableLinkTypes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::session {

// An address literal and, when one was written, a port.
struct TableAddress {
    AddressLiteral address;
    std::optional<std::uint16_t> port;

    friend bool operator==(const TableAddress&, const TableAddress&) = default;
};

// Why typed input does not name a table to join.
enum class JoinInputError {
    missingPort,
    unbracketedIPv6,
    notAnIPAddress,
    badPort,
    unknownCodeCharacter,
    wrongCodeLength,
};

struct TableLinkSettings {
    static constexpr std::string_view environmentVariable = "TALLOWICK_TABLE_LINK_HOST";
    static constexpr std::string_view hostKey = "host";
    static constexpr std::string_view loopbackAddress = "127.0.0.1";
    static constexpr std::string_view allInterfacesAddress = "0.0.0.0";
    static constexpr std::uint16_t defaultNetworkPort = 47625;

    // $XDG_CONFIG_HOME/tallowick/tablelink.conf when that variable is an absolute path, else
    // ~/.config/tallowick/tablelink.conf.
    static std::filesystem::path settingsFile();

    // "<address>[:<port>]" or "[<IPv6 address>]:<port>"; nothing unless the address is an IPv4
    // or IPv6 literal and the port a decimal number up to 65535. The one reader of every address
    // a user types: settings, the command line and the join card.
    static std::optional<TableAddress> parseAddress(std::string_view text,
                                                    JoinInputError* whyNot = nullptr);
    // The code as the host shows it, from what a user typed: letters in either case, nothing
    // else around them. Nothing, with the reason, when it cannot be a code the host made.
    static std::optional<std::string> normalisePairingCode(std::string_view text,
                                                           JoinInputError* whyNot = nullptr);
    // The table named by an address that has a port from 1 to 65535 and a pairing code, as the
    // join card and the command line take them.
    static std::optional<JoinConfiguration> parseJoinTarget(std::string_view address,
                                                            std::string_view pairingCode,
                                                            JoinInputError* whyNot = nullptr);
    // A <where> as above; nothing when it is none of them.
    static std::optional<HostConfiguration> parseHost(std::string_view text);

    // The environment variable when it is set and valid, else the settings file's valid "host"
    // line, else loopback.
    static HostConfiguration defaultHostConfiguration();
};

} // namespace platform::session
