/*
 * Builds a snapshot of what the heads-up display shows by reading the playable world once and
 * adding the session switches the caller passes in. The title is chosen for the language, the lens
 * becomes a text badge, mode presets become capped pills, and the die face is clamped to 1 through
 * 6. When the active seat is not played at this table, the primary action and every tactical
 * button are disabled.
 */
#include "engine/session/VollaryHUDViewState.h"

#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/world/VollaryPlayableGameWorld.h"

#include <algorithm>
#include <utility>
#include <fmt/format.h>

namespace {

// Tries the requested language, then English, then the fixed fallback title, so an empty map gives
// the fallback.
std::string titleFor(const std::map<VollaryLanguage, std::string>& titles, VollaryLanguage language)
{
    if (const auto found = titles.find(language); found != titles.end()) {
        return found->second;
    }
    if (const auto english = titles.find(VollaryLanguage::english); english != titles.end()) {
        return english->second;
    }
    return VollaryHUDViewState::fallbackGameTitle;
}

std::string formatLensBadge(const VollaryCameraPose& camera)
{
    // Always a full stop as the decimal separator, whatever the user's locale.
    return fmt::format("{:.0f}mm f/{:.1f}", static_cast<double>(camera.focalLengthMm),
                       static_cast<double>(camera.fStop));
}

// Takes presets in order up to the cap, so 7 presets with a cap of 5 give pills for indices 0 to
// 4. A pill is active when its preset id equals activeModeIndex, so no pill is active if that mode
// lies past the cap.
std::vector<HUDModePill> modePillsFor(const std::vector<VollaryModePreset>& presets,
                                      std::int64_t activeModeIndex)
{
    std::vector<HUDModePill> pills;
    const std::size_t count = std::min(presets.size(), VollaryHUDViewState::maximumModePills);
    for (std::size_t index = 0; index < count; ++index) {
        const VollaryModePreset& preset = presets[index];
        pills.push_back({preset.id, preset.pillShortTitle, preset.id == activeModeIndex});
    }
    return pills;
}

} // namespace

// Members are initialised in declaration order, and activeSeatPlaysHere reads players and
// activePlayerIndex, so those two must stay declared before it.
VollaryHUDViewState::VollaryHUDViewState(const VollaryPlayableGameWorld& world,
                                         VollaryLanguage language, HUDSwitches switches)
    : gameTitle(titleFor(world.gameDisplayTitle(), language))
    , language(language)
    , sharePlayActive(switches.sharePlayActive)
    , tabletopFlip(switches.tabletopFlip)
    , lensBadge(formatLensBadge(world.activeCamera()))
    , modePills(modePillsFor(world.modePresets(), world.activeModeIndex()))
    , players(world.playerBadges())
    , activePlayerIndex(world.activePlayerIndex())
    , bannerHeadline(world.bannerHeadline())
    , bannerSubline(world.bannerSubline())
    , leftHeadline(world.leftStatusHeadline())
    , leftSubline(world.leftStatusSubline() +
                  (switches.sharePlayActive ? " · Table Link Live" : ""))
    , tacticalButtons(world.tacticalButtons())
    , primaryTitle(world.primaryActionTitle())
    , primarySubtitle(world.primaryActionSubtitle())
    , canPrimary(world.canExecutePrimaryAction())
    , activeSeatPlaysHere(seatPlaysAtThisTable(players, activePlayerIndex, switches.ownSeatIndex))
    , dieFace(std::clamp<std::int64_t>(world.lastDieFaceDisplay(), 1, 6))
    , winnerName(world.winnerHeadlineName())
    , muted(switches.muted)
    , simulcam(switches.simulcam)
    , tableLinkNotice(std::move(switches.tableLinkNotice))
{
    // Neither the primary action nor an option takes a press for a seat played elsewhere.
    if (!activeSeatPlaysHere) {
        canPrimary = false;
        for (VollaryTacticalButton& button : tacticalButtons) {
            button.isEnabled = false;
        }
    }
}
