/*
 * Finds where a hosting table listens, from an environment variable or else from the first
 * matching line of a settings file under the user's configuration directory, and parses what a
 * user types to join: an address with a port and a pairing code. Each parse returns nullopt on bad
 * input and, when given a JoinInputError pointer, writes the reason there. parseJoinTarget builds
 * on parseAddress and normalisePairingCode, passing the same pointer, so the first check that
 * fails sets the reason. defaultHostConfiguration falls back to a default HostConfiguration when
 * neither source parses.
 */
#include "platform/session/TableLinkSettings.h"

#include "platform/core/ProcessInfo.h"
#include "platform/core/RegularFileReader.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::session {

namespace {

// A settings file is a few lines; anything larger is not ours.
constexpr std::uint64_t maximumSettingsBytes = 64 * 1024;

std::optional<std::string> environmentValue(std::string_view name)
{
    // A variable set to an empty value counts as unset.
    std::optional<std::string> value = ProcessInfo::shared().environmentValue(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

// Spaces, tabs and a carriage return around a value are not part of it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    std::uint16_t port = 0;
    // Only plain digits fit exactly: "65536" is out of range, "+80" is not a number and "80x"
    // stops before the end, so each gives nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return port;
}

// The value of the first "host" line of the settings text; lines starting with # are comments.
std::optional<std::string> hostLine(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string_view entry = trimmed(line);
        // A line without '=' or starting with '#' is skipped; " key = value " becomes key "key"
        // and value "value" once both sides are trimmed.
        const std::size_t equals = entry.find('=');
        if (!entry.starts_with('#') && equals != std::string_view::npos &&
            trimmed(entry.substr(0, equals)) == TableLinkSettings::hostKey) {
            return std::string(trimmed(entry.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

} // namespace

fs::path TableLinkSettings::settingsFile()
{
    // Used only when it is absolute, as the XDG base directory specification asks; a relative
    // value falls back to the home directory.
    const std::optional<std::string> configHome = environmentValue("XDG_CONFIG_HOME");
    if (configHome && fs::path(*configHome).is_absolute()) {
        return fs::path(*configHome) / "tallowick" / "tablelink.conf";
    }
    // HOME first, then the password database; with neither, the path starts at ".config" and so is
    // relative to the working directory.
    const passwd* account = ::getpwuid(::getuid());
    const fs::path home = environmentValue("HOME").value_or(account ? account->pw_dir : "");
    return home / ".config" / "tallowick" / "tablelink.conf";
}

std::optional<TableAddress> TableLinkSettings::parseAddress(std::string_view text,
                                                            JoinInputError* whyNot)
{
    const auto refuse = [whyNot](JoinInputError reason) -> std::optional<TableAddress> {
        if (whyNot != nullptr) {
            *whyNot = reason;
        }
        return std::nullopt;
    };
    TableAddress parsed;
    // Bracketed form: "[::1]:8080" gives address "::1" and port 8080, "[::1]" is missingPort and
    // "[::1]x" is notAnIPAddress.
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return refuse(JoinInputError::notAnIPAddress);
        }
        if (close + 1 == text.size()) {
            return refuse(JoinInputError::missingPort);
        }
        if (text[close + 1] != ':') {
            return refuse(JoinInputError::notAnIPAddress);
        }
        parsed.address = text.substr(1, close - 1);
        // The port starts after "]:", so "[::1]:" parses an empty port and is refused as badPort.
        parsed.port = parsePort(text.substr(close + 2));
        if (!parsed.port) {
            return refuse(JoinInputError::badPort);
        }
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos &&
               text.find(':', colon + 1) == std::string_view::npos) {
        // One colon parts an IPv4 address from its port; more belong to an IPv6 address.
        parsed.address = text.substr(0, colon);
        parsed.port = parsePort(text.substr(colon + 1));
        if (!parsed.port) {
            return refuse(JoinInputError::badPort);
        }
    } else {
        // No colon, or more than one without brackets: the whole text is taken as the address and
        // the port is left unset.
        parsed.address = text;
    }
    // The address part must still make an address; "host:80", for instance, gets this far and is
    // refused here unless address() accepts it.
    if (!parsed.address.address()) {
        return refuse(JoinInputError::notAnIPAddress);
    }
    return parsed;
}

std::optional<std::string> TableLinkSettings::normalisePairingCode(std::string_view text,
                                                                   JoinInputError* whyNot)
{
    const auto refuse = [whyNot](JoinInputError reason) -> std::optional<std::string> {
        if (whyNot != nullptr) {
            *whyNot = reason;
        }
        return std::nullopt;
    };
    std::string code;
    for (const char character : text) {
        // Only ASCII lowercase letters are folded to upper case; every character must be in
        // pairingCodeAlphabet, and separators are refused, not skipped.
        const char upper = character >= 'a' && character <= 'z'
                               ? static_cast<char>(character - 'a' + 'A')
                               : character;
        if (pairingCodeAlphabet.find(upper) == std::string_view::npos) {
            return refuse(JoinInputError::unknownCodeCharacter);
        }
        code.push_back(upper);
    }
    // Length is checked only after every character passes, so "ab-" fails on '-' rather than on
    // its length.
    if (code.size() != pairingCodeLength) {
        return refuse(JoinInputError::wrongCodeLength);
    }
    return code;
}

std::optional<JoinConfiguration> TableLinkSettings::parseJoinTarget(std::string_view address,
                                                                    std::string_view pairingCode,
                                                                    JoinInputError* whyNot)
{
    const auto refuse = [whyNot](JoinInputError reason) -> std::optional<JoinConfiguration> {
        if (whyNot != nullptr) {
            *whyNot = reason;
        }
        return std::nullopt;
    };
    // An IPv6 address with a port would be read as an address without one.
    const bool manyColons = std::ranges::count(address, ':') > 1;
    if (manyColons && !address.starts_with('[')) {
        return refuse(JoinInputError::unbracketedIPv6);
    }
    if (address.find(':') == std::string_view::npos) {
        return refuse(JoinInputError::missingPort);
    }
    const std::optional<TableAddress> parsed = parseAddress(address, whyNot);
    if (!parsed) {
        return std::nullopt;
    }
    if (!parsed->port) {
        return refuse(JoinInputError::missingPort);
    }
    // Joining needs a real port, while a host may listen on port 0.
    if (*parsed->port == 0) {
        return refuse(JoinInputError::badPort);
    }
    const std::optional<std::string> code = normalisePairingCode(pairingCode, whyNot);
    if (!code) {
        return std::nullopt;
    }
    return JoinConfiguration{
        .address = parsed->address, .port = *parsed->port, .pairingCode = *code};
}

std::optional<HostConfiguration> TableLinkSettings::parseHost(std::string_view text)
{
    // The text before the first colon, or all of it: "network:7000" listens on every interface at
    // 7000, "loopback" on the loopback address at port 0, and "loopback:" fails on its empty port.
    const std::string_view scope = text.substr(0, text.find(':'));
    if (scope == "loopback" || scope == "network") {
        const bool isNetwork = scope == "network";
        HostConfiguration configuration{
            .port = isNetwork ? defaultNetworkPort : std::uint16_t{0},
            .bindAddress = std::string(isNetwork ? allInterfacesAddress : loopbackAddress)};
        if (scope.size() < text.size()) {
            const std::optional<std::uint16_t> port = parsePort(text.substr(scope.size() + 1));
            if (!port) {
                return std::nullopt;
            }
            configuration.port = *port;
        }
        return configuration;
    }
    const std::optional<TableAddress> address = parseAddress(text);
    if (!address) {
        return std::nullopt;
    }
    // Any other text is an address to bind, at port 0 when it names none.
    return HostConfiguration{.port = address->port.value_or(0),
                             .bindAddress = address->address.text()};
}

HostConfiguration TableLinkSettings::defaultHostConfiguration()
{
    // The environment comes first; a value there that does not parse falls through to the file
    // instead of failing.
    if (const std::optional<std::string> value = environmentValue(environmentVariable)) {
        if (std::optional<HostConfiguration> configuration = parseHost(trimmed(*value))) {
            return *configuration;
        }
    }
    const std::optional<std::string> text =
        readRegularFileText(settingsFile(), maximumSettingsBytes);
    if (text) {
        if (const std::optional<std::string> line = hostLine(*text)) {
            if (std::optional<HostConfiguration> configuration = parseHost(*line)) {
                return *configuration;
            }
        }
    }
    return HostConfiguration{};
}

} // namespace platform::session
