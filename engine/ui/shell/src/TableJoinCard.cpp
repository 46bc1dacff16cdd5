/*
 * Holds the state and view of a card that joins another table, with an address field, a
 * pairing-code field, a join button and a status line. Typing reaches the fields through
 * insertText, setComposition and pressKey, which act on whichever field is focused. A submit key
 * or the button calls join, which parses both strings into either a JoinConfiguration or an
 * InputError and hands it to startJoin. A valid target configures the link and starts SharePlay on
 * the main actor, with m_isJoining blocking further joins until that finishes. State changes emit
 * stateDidChange, and statusText picks the line body shows; strings come from one process-wide
 * provider installed with setTexts.
 */
#include "engine/ui/shell/TableJoinCard.h"

#include "platform/session/TableLinkSettings.h"
#include "platform/ui/BorderedButton.h"
#include "platform/ui/View.h"
#include "platform/ui/TextField.h"

#include <utility>
#include <vector>

using namespace platform::ui;

namespace {

constexpr double cardCornerRadius = 14;
constexpr double addressFieldWidth = 180;
constexpr double codeFieldWidth = 110;

// The pattern with its "{}" replaced by `value`.
std::string filledIn(std::string pattern, std::string_view value)
{
    const std::size_t slot = pattern.find("{}");
    if (slot != std::string::npos) {
        pattern.replace(slot, 2, value);
    }
    return pattern;
}

TableJoinCard::Texts& installedTexts()
{
    // One provider for every card in the process; it stays empty until setTexts installs one.
    static TableJoinCard::Texts texts;
    return texts;
}

} // namespace

void TableJoinCard::setTexts(Texts texts)
{
    installedTexts() = std::move(texts);
}

TableJoinCardTexts TableJoinCard::currentTexts()
{
    const Texts& texts = installedTexts();
    // With no provider installed, every text is the default-constructed TableJoinCardTexts value.
    return texts ? texts() : TableJoinCardTexts{};
}

std::string TableJoinCard::inputErrorText(InputError error, const TableJoinCardTexts& texts)
{
    switch (error) {
    case InputError::missingPort:
        return texts.missingPort;
    case InputError::unbracketedIPv6:
        return texts.unbracketedIPv6;
    case InputError::notAnIPAddress:
        return texts.notAnIPAddress;
    case InputError::badPort:
        return texts.badPort;
    case InputError::unknownCodeCharacter:
        return texts.unknownCodeCharacter;
    case InputError::wrongCodeLength:
        // The only message with a slot, filled with the required pairing-code length.
        return filledIn(texts.wrongCodeLength,
                        std::to_string(platform::session::TableLink::pairingCodeLength));
    }
    // Reached only for a value that matches none of the enumerators.
    return {};
}

TableJoinCard::TableJoinCard(platform::session::TableLink& link,
                             std::weak_ptr<VollarySharePlayCoordinator> coordinator)
    : m_link(link)
    , m_coordinator(std::move(coordinator))
{
}

std::optional<platform::session::JoinConfiguration>
TableJoinCard::joinConfiguration(std::string_view address, std::string_view pairingCode,
                                 InputError* whyNot)
{
    return platform::session::TableLinkSettings::parseJoinTarget(address, pairingCode, whyNot);
}

TableJoinCard::JoinTarget TableJoinCard::joinTarget(std::string_view address,
                                                    std::string_view pairingCode)
{
    InputError whyNot{};
    if (auto configuration = joinConfiguration(address, pairingCode, &whyNot)) {
        return *std::move(configuration);
    }
    // Otherwise the reason parseJoinTarget reported through whyNot.
    return whyNot;
}

void TableJoinCard::join()
{
    // Ignored while a join is running; the fields are read as they stand.
    if (!m_isJoining) {
        startJoin(joinTarget(m_address.text(), m_pairingCode.text()));
    }
}

void TableJoinCard::join(std::string_view address, std::string_view pairingCode)
{
    // Checked as typed: a field may cut what it cannot hold.
    join(address, pairingCode, joinTarget(address, pairingCode));
}

void TableJoinCard::join(std::string_view address, std::string_view pairingCode,
                         const JoinTarget& target)
{
    if (m_isJoining) {
        return;
    }
    // The fields show what was tried, even if they hold it differently from the strings that were
    // checked.
    m_address.setText(std::string(address));
    m_pairingCode.setText(std::string(pairingCode));
    startJoin(target);
}

void TableJoinCard::startJoin(const JoinTarget& target)
{
    // Set on any attempt, even a rejected one, so statusText can fall back to the coordinator's
    // banner afterwards.
    m_hasTried = true;
    const auto* configuration = std::get_if<platform::session::JoinConfiguration>(&target);
    if (configuration == nullptr) {
        // A rejected input is only recorded and shown; the link is left as it was.
        m_inputError = std::get<InputError>(target);
        stateDidChange.emit();
        return;
    }
    const auto coordinator = m_coordinator.lock();
    if (coordinator == nullptr) {
        // With the coordinator gone the join is not started and m_isJoining stays false.
        return;
    }
    m_inputError.reset();
    m_isJoining = true;
    // The link takes the new target before the SharePlay task is spawned.
    m_link.configure(*configuration);
    stateDidChange.emit();
    // The joining table plays the host's activity; its own is not used.
    m_link.mainActor().spawn(
        [](TableJoinCard* card, std::weak_ptr<const bool> lifetime,
           std::shared_ptr<VollarySharePlayCoordinator> coordinator) -> asio::awaitable<void> {
            // The values are lambda parameters, not captures, so they are copied into the
            // coroutine frame and outlive the lambda object; the shared coordinator stays alive
            // across the await.
            co_await coordinator->startSharePlay("Tabletop", 0, 0);
            // An expired lifetime means the card must not be touched; otherwise the join ends and
            // the view is told to refresh.
            if (!lifetime.expired()) {
                card->m_isJoining = false;
                card->stateDidChange.emit();
            }
        }(this, m_lifetime, coordinator));
}

std::optional<std::string> TableJoinCard::statusText() const
{
    // Precedence: an input error first, then the running join, then the coordinator's banner once
    // a join has been tried.
    if (m_inputError.has_value()) {
        return inputErrorText(*m_inputError, currentTexts());
    }
    if (m_isJoining) {
        // The joining pattern with its slot filled by the address field's current text.
        return filledIn(currentTexts().joiningStatus, m_address.text());
    }
    const auto coordinator = m_coordinator.lock();
    if (!m_hasTried || coordinator == nullptr) {
        return std::nullopt;
    }
    return coordinator->statusBanner.get();
}

std::optional<TableJoinCard::Field> TableJoinCard::focusedField() const
{
    if (m_address.isFocused()) {
        return Field::address;
    }
    if (m_pairingCode.isFocused()) {
        return Field::pairingCode;
    }
    return std::nullopt;
}

void TableJoinCard::focus(Field field)
{
    // Both fields are set from the same comparison, so at most one ends up focused.
    m_address.setFocused(field == Field::address);
    m_pairingCode.setFocused(field == Field::pairingCode);
    stateDidChange.emit();
}

TextFieldState* TableJoinCard::focusedState()
{
    if (m_address.isFocused()) {
        return &m_address;
    }
    // Null when neither field has focus, which makes the text-input methods do nothing.
    return m_pairingCode.isFocused() ? &m_pairingCode : nullptr;
}

void TableJoinCard::insertText(std::string_view text)
{
    if (TextFieldState* state = focusedState()) {
        state->insertText(text);
        stateDidChange.emit();
    }
}

void TableJoinCard::setComposition(std::string_view text)
{
    if (TextFieldState* state = focusedState()) {
        state->setComposition(text);
        stateDidChange.emit();
    }
}

void TableJoinCard::pressKey(TextEditingKey key)
{
    TextFieldState* state = focusedState();
    // No focused field, or a key the field used itself: only a refresh is needed.
    if (state == nullptr || state->pressKey(key) == KeyHandling::handled) {
        stateDidChange.emit();
        return;
    }
    // Submit and cancel both give up focus; submit also tries to join with the fields' text.
    if (key == TextEditingKey::submit) {
        state->setFocused(false);
        join();
    } else if (key == TextEditingKey::cancel) {
        state->setFocused(false);
        stateDidChange.emit();
    }
}

View TableJoinCard::body()
{
    const TableJoinCardTexts texts = currentTexts();
    const Font fieldFont = Font::body();
    // Each closure moves focus to its own field; the tags name the controls in the built view.
    const View addressField = textField(m_address,
                                        {.placeholder = texts.addressPlaceholder,
                                         .font = fieldFont,
                                         .width = addressFieldWidth},
                                        [this] { focus(Field::address); })
                                  .tag("joinAddress");
    const View codeField = textField(m_pairingCode,
                                     {.placeholder = texts.pairingCodePlaceholder,
                                      .font = fieldFont,
                                      .width = codeFieldWidth},
                                     [this] { focus(Field::pairingCode); })
                               .tag("joinPairingCode");
    // The label changes while m_isJoining is set; the button still calls join, which ignores
    // presses then.
    const View joinButton =
        borderedButton(m_isJoining ? texts.joiningButton : texts.joinButton,
                       {Font::body(), ButtonProminence::prominent, Colors::green},
                       [this] { join(); })
            .tag("joinButton");
    std::vector<View> rows{text(texts.title, Font::headline(), Colors::primary),
                           horizontalStack(VerticalAlignment::center, 8,
                                           {addressField, codeField, joinButton, spacer()})};
    // The status row appears only when statusText has something to show.
    if (const auto status = statusText()) {
        rows.push_back(
            text(*status, Font::caption(), Colors::secondary, TextFit::wrap).tag("joinStatus"));
    }
    return verticalStack(HorizontalAlignment::leading, 6, std::move(rows))
        .padding(12)
        .background(Shape::roundedRectangle(cardCornerRadius), Colors::green.opacity(0.06))
        .tag("joinCard");
}
