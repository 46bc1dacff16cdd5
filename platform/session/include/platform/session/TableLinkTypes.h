#pragma once

// What the parts of the table link and its users share: where a table hosts or whom it joins,
// what the hosting table shows, how an activation ended, and the pairing code's form. The link
// itself is TableLink.h.

#include <asio/ip/address.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform::session {

// Pairing codes are this many characters from pairingCodeAlphabet (40 random bits).
inline constexpr std::size_t pairingCodeLength = 8;
inline constexpr std::string_view pairingCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// An IPv4 or IPv6 address literal, read once where it is written down and handed on read: from
// text, where names are not looked up and anything else is no address, or from an address read
// already.
class AddressLiteral {
public:
    AddressLiteral() = default;
    AddressLiteral(asio::ip::address address)
        : m_address(std::move(address))
    {
    }
    AddressLiteral(std::string_view text);
    AddressLiteral(const char* text)
        : AddressLiteral(std::string_view(text))
    {
    }
    AddressLiteral(const std::string& text)
        : AddressLiteral(std::string_view(text))
    {
    }

    // Nothing when the text was no address literal.
    const std::optional<asio::ip::address>& address() const { return m_address; }
    // The address as text; empty when there is none.
    std::string text() const;

    friend bool operator==(const AddressLiteral&, const AddressLiteral&) = default;

private:
    std::optional<asio::ip::address> m_address;
};

struct HostConfiguration {
    // 0 lets the system pick a free port; hosting() tells which.
    std::uint16_t port = 0;
    // Loopback unless the user chooses to open the table to the network.
    std::string bindAddress = "127.0.0.1";

    friend bool operator==(const HostConfiguration&, const HostConfiguration&) = default;
};

struct JoinConfiguration {
    AddressLiteral address;
    std::uint16_t port = 0;
    std::string pairingCode;

    friend bool operator==(const JoinConfiguration&, const JoinConfiguration&) = default;
};

using TableLinkConfiguration = std::variant<HostConfiguration, JoinConfiguration>;

// What the hosting table shows its user.
struct TableLinkHosting {
    std::uint16_t port = 0;
    std::string pairingCode;

    friend bool operator==(const TableLinkHosting&, const TableLinkHosting&) = default;
};

// How an activation ended.
enum class TableLinkOutcome {
    // Hosting: listening. Joining: paired, the host's session on its way.
    activated,
    // Neither hosting nor joining is configured, or the link is going away.
    notConfigured,
    // Another activation is under way.
    alreadyActivating,
    // The configured address is not an address literal.
    badAddress,
    // The host's machine answered that nothing listens on the port.
    nobodyListening,
    // The host turned the pairing code down, or it is paired with another table already.
    refused,
    // The host closed the connection before pairing without saying why: its own deadline for
    // the hello passed, it was crowded, or it went away.
    hungUp,
    // The host was not reached, or did not answer, within the handshake time-out.
    timedOut,
    // Anything else: failureText says what, when the system said.
    failed,
};

struct TableLinkActivation {
    TableLinkOutcome outcome = TableLinkOutcome::failed;
    // The system's words for a failed activation, empty when it gave none.
    std::string failureText;

    bool succeeded() const { return outcome == TableLinkOutcome::activated; }
    explicit operator bool() const { return succeeded(); }

    friend bool operator==(const TableLinkActivation&, const TableLinkActivation&) = default;
};

} // namespace platform::session
