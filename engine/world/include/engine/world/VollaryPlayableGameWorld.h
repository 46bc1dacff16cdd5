#pragma once

// The game-session interface of a world, used by the session host, the HUD, the application
// shell and the stage input: titles and listing texts, the random state that shared tables
// replay, mode and realm selection, the orbit camera, seats, banner and status texts, option
// buttons, sound events and the operations that change the game. Every playable world is a
// world. Lists and texts are built fresh on every read.

#include "engine/world/VollaryLanguage.h"
#include "engine/world/VollaryLocalizedASCMetadata.h"
#include "engine/world/VollaryModePreset.h"
#include "engine/world/VollaryPlayerBadge.h"
#include "engine/world/VollarySharePlayPacket.h"
#include "engine/world/VollaryTacticalButton.h"
#include "engine/world/TrailerActCaption.h"
#include "engine/world/VollaryWorldProtocol.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class VollaryPlayableGameWorld : public VollaryWorldProtocol {
public:
    // The title per language; the English entry is the fallback.
    virtual std::map<VollaryLanguage, std::string> gameDisplayTitle() const = 0;
    // One app-listing record per locale.
    virtual std::vector<VollaryLocalizedASCMetadata> ascMetadataCatalog() const = 0;
    // The listing trailer's captions in act order.
    virtual std::vector<TrailerActCaption> trailerActCaptions() const = 0;

    // The complete random state of the game: two worlds in the same state that start an
    // action from the same rngState reach the same result.
    virtual std::uint64_t rngState() const = 0;
    virtual void setRngState(std::uint64_t rngState) = 0;

    // The selectable modes in display order; a preset's id is its mode index.
    virtual std::vector<VollaryModePreset> modePresets() const = 0;
    virtual std::int64_t activeModeIndex() const = 0;
    // The scenery realms; their number bounds the realm index.
    virtual std::vector<std::string> realmNames() const = 0;
    // The palette and the status line follow a new realm at once.
    virtual std::int64_t activeRealmIndex() const = 0;
    virtual void setActiveRealmIndex(std::int64_t activeRealmIndex) = 0;

    // The orbit camera preset; any yaw is accepted, callers keep pitch and distance in range.
    virtual float orbitYaw() const = 0;
    virtual void setOrbitYaw(float orbitYaw) = 0;
    virtual float orbitPitch() const = 0;
    virtual void setOrbitPitch(float orbitPitch) = 0;
    virtual float orbitDistance() const = 0;
    virtual void setOrbitDistance(float orbitDistance) = 0;

    // One badge per seat, indexed by seat.
    virtual std::vector<VollaryPlayerBadge> playerBadges() const = 0;
    // The seat to move.
    virtual std::int64_t activePlayerIndex() const = 0;
    // Absent while the match runs; the victory headline once a seat has won.
    virtual std::optional<std::string> winnerHeadlineName() const = 0;
    virtual std::string bannerHeadline() const = 0;
    virtual std::string bannerSubline() const = 0;
    virtual std::string leftStatusHeadline() const = 0;
    virtual std::string leftStatusSubline() const = 0;
    virtual std::string primaryActionTitle() const = 0;
    virtual std::string primaryActionSubtitle() const = 0;
    // True when action 0 would be accepted by the current phase.
    virtual bool canExecutePrimaryAction() const = 0;
    // The die value the HUD shows.
    virtual std::int64_t lastDieFaceDisplay() const = 0;
    // The option buttons of the current phase, possibly none.
    virtual std::vector<VollaryTacticalButton> tacticalButtons() const = 0;
    // Grows with every sound event and never shrinks during a match.
    virtual std::int64_t soundCueCounter() const = 0;
    // The latest sound event: 0 dice thrown, 1 plain move, 2 special event, 3 hit or capture.
    virtual std::int64_t lastSoundCueKind() const = 0;

    // Starts a fresh match in that mode; a present non-zero seed replaces rngState.
    virtual void configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed) = 0;
    virtual void cycleCameraPreset() = 0;
    // Performs the action and returns true when the game allows it; otherwise returns false
    // and changes nothing. Action 0 is always the primary action.
    virtual bool executeAction(std::int64_t actionID) = 0;
    // Applies a peer's packet; true when it changed the game.
    virtual bool applySharePlayPacket(const VollarySharePlayPacket& packet) = 0;
    // Sets up a fixed, reproducible position for listing media.
    virtual void configureForPromoScenario(std::int64_t slotIndex) = 0;

protected:
    VollaryPlayableGameWorld() = default;
};
