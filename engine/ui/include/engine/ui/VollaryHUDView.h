#pragma once

// The heads-up display over the 3D table: a top bar (title block with the lens badge and the
// mode pills, the seat badges, the icon buttons), the event banner, the bottom dock (status,
// move options, the primary action with the die face) and, once the match is won, a victory
// card; for a moment after a failed join or a partner leaving, a line about the table link
// under the banner. It shows one snapshot and keeps no state: the same snapshot gives the same
// picture, and every press goes out through one callback. Short areas get a compact form; with the
// tabletop flip on, the banner and the dock turn upside down while the second of two seats is to
// move.

#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/session/VollaryHUDViewState.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

class VollaryHUDView {
public:
    // Areas less high than this get the compact form.
    static constexpr double compactHeightThreshold = 520;

    VollaryHUDView(VollaryHUDViewState state, VollaryHUDCallbacks callbacks);

    const VollaryHUDViewState& state() const { return m_state; }
    VollaryHUDCallbacks callbacks;

    // The display, laid out for whatever area it is given; it paints only its panels.
    platform::ui::View body() const;

    // The accent of the seat to move (the badge at position activePlayerIndex), amber when
    // that position holds no badge.
    platform::ui::Color activeAccent() const;

    // Finds and opens the faces of the HUD's fonts, which a start does on a worker while the
    // window opens, so that the first layout need not.
    static void loadFonts();

private:
    platform::ui::View content(platform::ui::Size area) const;
    // `width` is the room the column leaves the bar.
    platform::ui::View topBar(bool compact, double width) const;
    platform::ui::View calloutBanner(bool compact) const;
    platform::ui::View tableLinkNotice(const std::string& words, bool compact) const;
    platform::ui::View bottomDock(bool compact) const;
    platform::ui::View victoryCard(const std::string& champion) const;
    // A highlighted icon button shows a setting that is on.
    enum class IconEmphasis { plain, highlighted };
    static IconEmphasis emphasisWhen(bool isOn);
    platform::ui::View iconBtn(std::string icon, std::string label, IconEmphasis hi,
                               std::function<void()> action) const;

    platform::ui::View titleBlock(bool compact) const;
    platform::ui::View seatBadge(const VollaryPlayerBadge& badge, bool compact) const;
    platform::ui::View optionButton(const VollaryTacticalButton& option) const;
    platform::ui::View primaryActionButton(bool compact) const;

    VollaryHUDViewState m_state;
};
