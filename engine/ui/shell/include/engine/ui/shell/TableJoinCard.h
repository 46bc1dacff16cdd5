#pragma once

// The mode sheet's card for joining a table that another player hosts: the host's address with
// its port and the pairing code it shows, typed in; a Join button that configures the table
// link to join and starts the link through the SharePlay coordinator; and the outcome as text,
// a mistyped address or code before anything is tried, the coordinator's banner after. Keys and
// typed text reach the focused field through the card. Its own words are English until the
// application installs those of the player's language. Main thread only.

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/session/TableLink.h"
#include "platform/session/TableLinkSettings.h"
#include "platform/ui/TextFieldState.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the card says itself. "{}" stands for the address as typed in `joiningStatus` and for the
// code's length in `wrongCodeLength`.
struct TableJoinCardTexts {
    std::string title = "Join a Shared Table";
    std::string addressPlaceholder = "Host address:port";
    std::string pairingCodePlaceholder = "Pairing code";
    std::string joinButton = "Join";
    std::string joiningButton = "Joining…";
    std::string joiningStatus = "Joining {}…";
    std::string missingPort = "Type the host's address and port, as in 192.168.1.20:50123.";
    std::string unbracketedIPv6 = "Put an IPv6 address in brackets, as in [::1]:50123.";
    std::string notAnIPAddress = "The address is not an IP address.";
    std::string badPort = "The port is a number from 1 to 65535.";
    std::string unknownCodeCharacter = "The pairing code has a character the host never shows.";
    std::string wrongCodeLength = "The pairing code is {} characters long.";
};

class TableJoinCard {
public:
    enum class Field { address, pairingCode };
    using InputError = platform::session::JoinInputError;
    // What typed input names: a table to join, or why it names none.
    using JoinTarget = std::variant<platform::session::JoinConfiguration, InputError>;

    // The card's words as they are to be shown now; asked each time the card is built, so that
    // they can follow the player's language.
    using Texts = std::function<TableJoinCardTexts()>;
    // For every card of the process; none brings back the English ones.
    static void setTexts(Texts texts);
    static TableJoinCardTexts currentTexts();
    static std::string inputErrorText(InputError error, const TableJoinCardTexts& texts);

    // The link and the coordinator that starts it must outlive the card's tasks; the card
    // holds the coordinator weakly.
    TableJoinCard(platform::session::TableLink& link,
                  std::weak_ptr<VollarySharePlayCoordinator> coordinator);

    const platform::ui::TextFieldState& address() const { return m_address; }
    const platform::ui::TextFieldState& pairingCode() const { return m_pairingCode; }

    // "address:port", the address an IPv4 literal or an IPv6 literal in brackets; the code as the
    // host shows it, letters in either case. None, with the reason, when either is not well
    // formed.
    static std::optional<platform::session::JoinConfiguration>
    joinConfiguration(std::string_view address, std::string_view pairingCode,
                      InputError* whyNot = nullptr);

    // Configures the link to join and starts it; a mistyped field stops it before the link.
    void join();
    // The same for a target typed elsewhere (on the command line): it goes into the fields as
    // far as they hold it, and is checked whole, as it was typed.
    void join(std::string_view address, std::string_view pairingCode);
    // The same for a target read already, with what reading it gave: it is not read again.
    void join(std::string_view address, std::string_view pairingCode, const JoinTarget& target);
    bool isJoining() const { return m_isJoining; }
    // Why the last join did not start; none when it did, or before any.
    const std::optional<InputError>& inputError() const { return m_inputError; }
    // What the card says under its fields, in the current texts; none before anything was tried.
    std::optional<std::string> statusText() const;

    std::optional<Field> focusedField() const;
    void focus(Field field);
    void insertText(std::string_view text);
    void setComposition(std::string_view text);
    void pressKey(platform::ui::TextEditingKey key);

    platform::ui::View body();

    // Fires on every change the card makes to itself, so that its owner rebuilds it.
    platform::Signal<> stateDidChange;

private:
    static JoinTarget joinTarget(std::string_view address, std::string_view pairingCode);
    void startJoin(const JoinTarget& target);
    platform::ui::TextFieldState* focusedState();

    platform::session::TableLink& m_link;
    std::weak_ptr<VollarySharePlayCoordinator> m_coordinator;
    platform::ui::TextFieldState m_address{"127.0.0.1:"};
    platform::ui::TextFieldState m_pairingCode{"", platform::session::TableLink::pairingCodeLength};
    std::optional<InputError> m_inputError;
    bool m_isJoining = false;
    bool m_hasTried = false;
    const std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};
