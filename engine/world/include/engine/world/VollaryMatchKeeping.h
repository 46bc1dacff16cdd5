#pragma once

// What the referee of a shared match reads of a match and puts back, and nothing else: the
// seats and the turn, the random state, the two ways a match changes (an action, a reset), and
// a match kept aside, played out, compared and put back. A playable world implements it beside
// its game-session interface; the referee knows a world only through it.

#include "engine/world/VollaryPlayerBadge.h"
#include "engine/world/VollarySharePlayPacket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A match kept aside by the world that saved it; only that world can read it.
class VollaryMatchSnapshot {
public:
    virtual ~VollaryMatchSnapshot() = default;

protected:
    VollaryMatchSnapshot() = default;
};

class VollaryMatchKeeping {
public:
    virtual ~VollaryMatchKeeping() = default;

    // One badge per seat, indexed by seat; a badge that is not human is the computer's.
    virtual std::vector<VollaryPlayerBadge> playerBadges() const = 0;
    virtual std::int64_t activePlayerIndex() const = 0;
    virtual std::optional<std::string> winnerHeadlineName() const = 0;
    virtual bool canExecutePrimaryAction() const = 0;
    virtual std::int64_t activeRealmIndex() const = 0;
    virtual void setActiveRealmIndex(std::int64_t activeRealmIndex) = 0;
    virtual std::uint64_t rngState() const = 0;
    virtual void setRngState(std::uint64_t rngState) = 0;
    // Performs the action and returns true when the game allows it; otherwise returns false
    // and changes nothing.
    virtual bool executeAction(std::int64_t actionID) = 0;
    // Takes a match reset; true when it started the match.
    virtual bool applySharePlayPacket(const VollarySharePlayPacket& packet) = 0;

    // The whole match as it stands (rules, turn, dice, random state, banner), without the
    // view: camera, orbit, lens, realm and clock.
    virtual std::shared_ptr<const VollaryMatchSnapshot> saveMatch() const = 0;
    // Puts back a match this world saved and leaves the view as it is; a snapshot of another
    // kind of world changes nothing.
    virtual void restoreMatch(const VollaryMatchSnapshot& snapshot) = 0;
    // Flies dice still in the air to rest at once, as the frames would have, and resolves them.
    virtual void landDiceInFlight() = 0;
    // Whether the action, taken now, would throw dice and so draw from rngState. Only throws
    // draw: any other action leaves rngState as it is.
    virtual bool actionThrowsDice(std::int64_t actionID) const = 0;
    // A canonical byte encoding of everything two tables of one match must agree on (rules
    // state, random state, seat, phase, turn counters), without the dice bodies' flight.
    virtual std::string matchStateEncoding() const = 0;

protected:
    VollaryMatchKeeping() = default;
    VollaryMatchKeeping(const VollaryMatchKeeping&) = default;
    VollaryMatchKeeping& operator=(const VollaryMatchKeeping&) = default;
};
