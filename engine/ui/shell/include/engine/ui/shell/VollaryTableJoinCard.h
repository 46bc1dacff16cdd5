#pragma once

// The mode sheet's card for joining a table that another player hosts: the host's address with
// its port and the pairing code it shows, typed in; a Join button that configures the table
// link to join and starts the link through the SharePlay coordinator; and the outcome as text,
// a mistyped address or code before anything is tried, the coordinator's banner after. Keys and
// typed text reach the focused field through the card. Main thread only.

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/session/TableLink.h"
#include "platform/ui/TextFieldState.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class VollaryTableJoinCard {
public:
    enum class Field { address, pairingCode };

    // The link and the coordinator that starts it must outlive the card's tasks; the card
    // holds the coordinator weakly.
    VollaryTableJoinCard(platform::session::TableLink& link,
                         std::weak_ptr<VollarySharePlayCoordinator> coordinator);

    const platform::ui::TextFieldState& address() const { return m_address; }
    const platform::ui::TextFieldState& pairingCode() const { return m_pairingCode; }

    // "address:port", the address an IPv4 literal or an IPv6 literal in brackets; the code as the
    // host shows it, letters in either case. None, with the reason, when either is not well
    // formed.
    static std::optional<platform::session::JoinConfiguration>
    joinConfiguration(std::string_view address, std::string_view pairingCode,
                      std::string* whyNot = nullptr);

    // Configures the link to join and starts it; a mistyped field stops it before the link.
    void join();
    bool isJoining() const { return m_isJoining; }
    // What the card says under its fields; none before anything was tried.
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
    platform::ui::TextFieldState* focusedState();

    platform::session::TableLink& m_link;
    std::weak_ptr<VollarySharePlayCoordinator> m_coordinator;
    platform::ui::TextFieldState m_address{"127.0.0.1:"};
    platform::ui::TextFieldState m_pairingCode{"", platform::session::TableLink::pairingCodeLength};
    std::optional<std::string> m_inputError;
    bool m_isJoining = false;
    bool m_hasTried = false;
    const std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};
