// Typed and configured input of the table link: the join card's two fields edited key by key
// (typed text, an input method's composition, editing keys) and read as a table to join, the
// address and host readers on any text, and the default host from the environment variable and
// tablelink.conf. The input is a byte choosing the fields' edits, then texts.
//
// Whatever is typed, a field holds well-formed UTF-8 without control characters, its caret on
// a character boundary. A table to join names an address literal, a port from 1 to 65535 and a
// code of the pairing alphabet and length, and reads the same again when written out as the
// card shows it; refused input always says why. Every host configuration, from the variable,
// the file or neither, binds an address literal.

#include "FuzzInput.h"

#include "platform/session/TableLink.h"
#include "platform/session/TableLinkSettings.h"
#include "platform/ui/TextFieldState.h"

#include <asio/ip/address.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::session::JoinConfiguration;
using platform::session::JoinInputError;
using platform::session::TableAddress;
using platform::session::TableLink;
using platform::session::TableLinkSettings;
using platform::ui::TextEditingKey;
using platform::ui::TextFieldState;

constexpr std::size_t longestText = 512;
constexpr std::size_t maximumEdits = 32;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tablesettings: %s\n", what);
        std::abort();
    }
}

bool isAddressLiteral(const std::string& text)
{
    std::error_code error;
    asio::ip::make_address(text, error);
    return !error;
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Well-formed UTF-8 (shortest forms, no surrogates) without C0 or C1 controls or DEL.
bool isCleanText(const std::string& text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if ((lead >= 0x80 && lead < 0xC0) || lead > 0xF7 || offset + length > text.size()) {
            return false;
        }
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t index = 1; index < length; ++index) {
            if (!isContinuationByte(text[offset + index])) {
                return false;
            }
            codePoint =
                (codePoint << 6) | (static_cast<unsigned char>(text[offset + index]) & 0x3F);
        }
        constexpr std::array<char32_t, 5> shortest = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < shortest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint < 0x20 ||
            (codePoint >= 0x7F && codePoint < 0xA0)) {
            return false;
        }
        offset += length;
    }
    return true;
}

void checkField(const TextFieldState& field)
{
    check(isCleanText(field.text()), "a field holds ill-formed text or a control character");
    check(field.caret() <= field.text().size() &&
              (field.caret() == field.text().size() ||
               !isContinuationByte(field.text()[field.caret()])),
          "a field's caret splits a character");
}

void edit(TextFieldState& field, FuzzInput& input)
{
    field.setFocused(true);
    const std::size_t edits = input.byte() % maximumEdits;
    for (std::size_t step = 0; step < edits; ++step) {
        switch (input.byte() % 3) {
        case 0:
            field.insertText(input.text(64));
            break;
        case 1:
            field.setComposition(input.text(16));
            break;
        default:
            field.pressKey(static_cast<TextEditingKey>(input.byte() % 8));
            break;
        }
        checkField(field);
    }
}

// The address as the join card and the command line take it: brackets around IPv6.
std::string written(const JoinConfiguration& join)
{
    const std::string address = join.address.text();
    const bool isIPv6 = address.find(':') != std::string::npos;
    return (isIPv6 ? "[" + address + "]" : address) + ":" + std::to_string(join.port);
}

void checkJoin(std::string_view address, std::string_view code)
{
    JoinInputError whyNot{};
    const auto unset = static_cast<JoinInputError>(-1);
    whyNot = unset;
    const std::optional<JoinConfiguration> join =
        TableLinkSettings::parseJoinTarget(address, code, &whyNot);
    if (!join) {
        check(whyNot != unset, "refused input does not say why");
        return;
    }
    check(isAddressLiteral(join->address.text()), "a table to join without an address literal");
    check(join->port != 0, "a table to join on port 0");
    check(join->pairingCode.size() == TableLink::pairingCodeLength &&
              join->pairingCode.find_first_not_of(TableLink::pairingCodeAlphabet) ==
                  std::string::npos,
          "a table to join with a code no host makes");
    const std::optional<JoinConfiguration> again =
        TableLinkSettings::parseJoinTarget(written(*join), join->pairingCode);
    check(again && again->address == join->address && again->port == join->port &&
              again->pairingCode == join->pairingCode,
          "a table to join reads otherwise once written out");
}

void checkAddress(std::string_view text)
{
    const std::optional<TableAddress> address = TableLinkSettings::parseAddress(text);
    if (address) {
        check(isAddressLiteral(address->address.text()), "an address that is no literal");
    }
    if (const auto host = TableLinkSettings::parseHost(text)) {
        check(isAddressLiteral(host->bindAddress), "a host that binds no address literal");
    }
}

// One settings folder a process, which XDG_CONFIG_HOME names, removed when the process ends.
class ScratchSettings {
public:
    ScratchSettings()
    {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / ("tablesettings-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "tallowick");
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    ~ScratchSettings()
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    void write(std::string_view contents) const
    {
        std::ofstream stream(m_root / "tallowick" / "tablelink.conf",
                             std::ios::binary | std::ios::trunc);
        stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }

private:
    fs::path m_root;
};

void checkDefaultHost(std::string_view variable, std::string_view file)
{
    static const ScratchSettings settings;
    settings.write(file);
    const std::string name(TableLinkSettings::environmentVariable);
    if (variable.empty()) {
        ::unsetenv(name.c_str());
    } else {
        ::setenv(name.c_str(), std::string(variable).c_str(), 1);
    }
    check(isAddressLiteral(TableLinkSettings::defaultHostConfiguration().bindAddress),
          "the default host binds no address literal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    TextFieldState address;
    TextFieldState code(std::string_view{}, TableLink::pairingCodeLength);
    edit(address, input);
    edit(code, input);
    checkJoin(address.text(), code.text());

    // As the command line passes them: any bytes, the variable's value without a zero byte.
    const std::string_view typedAddress = input.text(longestText);
    const std::string_view typedCode = input.text(longestText);
    checkJoin(typedAddress, typedCode);
    checkAddress(typedAddress);
    const std::string_view variable = input.text(longestText);
    const std::string_view file = input.text(4096);
    checkDefaultHost(variable.substr(0, variable.find('\0')), file);
    return 0;
}
