#pragma once

// A short line the table itself shows about the table link, for the player who is not looking
// at the mode sheet: that a join failed, and why, or that the partner left. Its words are the
// coordinator's status line (the words of the shared-table card, in the player's language), or
// words the application gives for a join it could not even start. It lasts shownSeconds of table
// time and ends at once when the link reports any other status; a language change rewrites it
// without giving it more time. Main actor only.

#include "platform/core/Signal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TableLinkStatus;
class VollarySharePlayCoordinator;

class TableLinkNotice {
public:
    static constexpr float shownSeconds = 8;
    // Asked each time the notice is read, so that they follow the player's language.
    using Words = std::function<std::string()>;

    // The statuses the table says aloud: a join under way, every failed join, and a partner
    // leaving or no longer answering.
    static bool isSaidOnTheTable(TableLinkStatus status);
    // Those said until the link reports another status rather than for shownSeconds.
    static bool lastsUntilTheNextStatus(TableLinkStatus status);

    TableLinkNotice() = default;
    // The coordinator's subscriptions hold the notice where it was made.
    TableLinkNotice(const TableLinkNotice&) = delete;
    TableLinkNotice& operator=(const TableLinkNotice&) = delete;

    // Follows the coordinator's status from now on, until the notice goes; `onChange` runs
    // whenever the line shown changes, its end included.
    void watch(VollarySharePlayCoordinator& coordinator, std::function<void()> onChange);
    // Shows `words` for shownSeconds, in place of whatever was shown.
    void show(Words words);
    // Counts table time down; the line ends once it has been shown for shownSeconds.
    void step(float seconds);
    // The line to show now; none when there is nothing to say.
    std::optional<std::string> text() const;

private:
    void statusChanged(TableLinkStatus status);
    void statusWordsChanged(const std::optional<std::string>& words);
    void end();
    void changed() const;

    Words m_words;
    float m_secondsLeft = 0;
    // The words are the coordinator's status line and change with it.
    bool m_followsStatus = false;
    std::function<void()> m_onChange;
    std::vector<platform::Subscription> m_subscriptions;
};
