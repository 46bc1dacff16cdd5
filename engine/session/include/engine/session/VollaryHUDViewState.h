#pragma once

// The snapshot the heads-up display draws: every text, list and flag it shows, built whole
// from the playable world and the host's settings. The display never reads the world itself.

#include "engine/world/VollaryLanguage.h"
#include "engine/world/VollaryPlayerBadge.h"
#include "engine/world/VollaryTacticalButton.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VollaryPlayableGameWorld;

// The session's switches the heads-up display shows, named at each call site.
struct HUDSwitches {
    bool sharePlayActive = false;
    bool tabletopFlip = false;
    bool muted = false;
    bool simulcam = false;
    // The seat this table plays in a shared match; nothing when every human seat plays here.
    std::optional<std::int64_t> ownSeatIndex = std::nullopt;
    // What the table says about the table link for a moment: a failed join, a partner leaving.
    std::optional<std::string> tableLinkNotice = std::nullopt;
};

// One mode shortcut of the title block.
struct HUDModePill {
    std::int64_t id = 0;
    std::string title;
    bool active = false;

    friend bool operator==(const HUDModePill&, const HUDModePill&) = default;
};

struct VollaryHUDViewState {
    // Reads the world once and keeps no reference to it.
    VollaryHUDViewState(const VollaryPlayableGameWorld& world, VollaryLanguage language,
                        HUDSwitches switches = {});

    // The title shown when the world has none for the language nor for English.
    static constexpr const char* fallbackGameTitle = "TALLOWICK VOLLARY";
    // At most this many modes get a pill; the mode sheet lists them all.
    static constexpr std::size_t maximumModePills = 3;

    std::string gameTitle;
    VollaryLanguage language;
    bool sharePlayActive;
    bool tabletopFlip;
    // Focal length and aperture of the current camera, "35mm f/2.8".
    std::string lensBadge;
    std::vector<HUDModePill> modePills;
    std::vector<VollaryPlayerBadge> players;
    // The seat to move, both a position in `players` and a badge id.
    std::int64_t activePlayerIndex;
    std::string bannerHeadline;
    std::string bannerSubline;
    std::string leftHeadline;
    std::string leftSubline;
    std::vector<VollaryTacticalButton> tacticalButtons;
    std::string primaryTitle;
    std::string primarySubtitle;
    bool canPrimary;
    // The seat to move is a human's at this table: only then does its badge say it is the
    // player's turn, and only then do the primary action and the options take presses.
    bool activeSeatPlaysHere = true;
    // The die face drawn on the primary button, 1 to 6.
    std::int64_t dieFace;
    std::optional<std::string> winnerName;
    bool muted;
    bool simulcam;
    // A short-lived line about the table link (a failed join, a partner leaving), drawn over the
    // table so that it is read without opening the mode sheet; none most of the time.
    std::optional<std::string> tableLinkNotice;

    // Two snapshots are equal when the display would show the same picture for them.
    friend bool operator==(const VollaryHUDViewState&, const VollaryHUDViewState&) = default;
};
