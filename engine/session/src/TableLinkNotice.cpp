/*
 * Decides when a short notice about the table link shows and what it says. watch subscribes to a
 * coordinator's linkStatus and statusBanner. A status that isSaidOnTheTable opens a notice, and
 * the banner text that follows fills it; any other status closes an open notice. show puts up
 * caller-given words that later banner changes leave alone. step counts time down: joining notices
 * last until the next status, and others last shownSeconds.
 */
#include "engine/session/TableLinkNotice.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include <limits>
#include <utility>

bool TableLinkNotice::lastsUntilTheNextStatus(TableLinkStatus status)
{
    return status == TableLinkStatus::joining;
}

bool TableLinkNotice::isSaidOnTheTable(TableLinkStatus status)
{
    switch (status) {
    case TableLinkStatus::joining:
    case TableLinkStatus::joinFailed:
    case TableLinkStatus::joinBadAddress:
    case TableLinkStatus::joinNobodyListening:
    case TableLinkStatus::joinRefused:
    case TableLinkStatus::joinTimedOut:
    case TableLinkStatus::joinHungUp:
    case TableLinkStatus::partnerLeft:
    case TableLinkStatus::partnerUnresponsive:
        return true;
    case TableLinkStatus::idle:
    case TableLinkStatus::linkDisabled:
    case TableLinkStatus::listenFailed:
    case TableLinkStatus::waitingForPartner:
    case TableLinkStatus::live:
    case TableLinkStatus::liveNewMatch:
        return false;
    }
    return false;
}

void TableLinkNotice::watch(VollarySharePlayCoordinator& coordinator,
                            std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
    // Watching again replaces any earlier subscriptions and handler.
    m_subscriptions.clear();
    // A new status comes first and its words after it; a language change brings words alone.
    m_subscriptions.push_back(coordinator.linkStatus.subscribe(
        [this](const TableLinkStatus& status) { statusChanged(status); }));
    m_subscriptions.push_back(coordinator.statusBanner.subscribe(
        [this](const std::optional<std::string>& words) { statusWordsChanged(words); }));
}

void TableLinkNotice::show(Words words)
{
    m_words = std::move(words);
    // Shown words are fixed, so banner changes no longer rewrite them.
    m_followsStatus = false;
    m_secondsLeft = shownSeconds;
    changed();
}

void TableLinkNotice::step(float seconds)
{
    // An ended notice stays ended. An infinite time minus seconds stays infinite, so a joining
    // notice never ends here.
    if (m_secondsLeft <= 0) {
        return;
    }
    m_secondsLeft -= seconds;
    if (m_secondsLeft <= 0) {
        end();
    }
}

std::optional<std::string> TableLinkNotice::text() const
{
    if (m_secondsLeft <= 0 || !m_words) {
        return std::nullopt;
    }
    std::string words = m_words();
    // An empty string, such as a null banner turned into "", shows no notice.
    if (words.empty()) {
        return std::nullopt;
    }
    return words;
}

void TableLinkNotice::statusChanged(TableLinkStatus status)
{
    // Statuses not said on the table close any open notice. If none is open, nothing changes.
    if (!isSaidOnTheTable(status)) {
        if (m_secondsLeft > 0) {
            end();
        }
        return;
    }
    // The status's words follow at once, through statusWordsChanged.
    m_words = nullptr;
    m_followsStatus = true;
    m_secondsLeft =
        lastsUntilTheNextStatus(status) ? std::numeric_limits<float>::infinity() : shownSeconds;
}

void TableLinkNotice::statusWordsChanged(const std::optional<std::string>& words)
{
    // Ignores banner changes when no status notice is open, including after show.
    if (!m_followsStatus || m_secondsLeft <= 0) {
        return;
    }
    // Captures the text by value, so later banner changes don't alter it until the next call here.
    m_words = [text = words.value_or("")] {
        return text;
    };
    changed();
}

void TableLinkNotice::end()
{
    m_secondsLeft = 0;
    m_words = nullptr;
    m_followsStatus = false;
    changed();
}

void TableLinkNotice::changed() const
{
    if (m_onChange) {
        m_onChange();
    }
}
