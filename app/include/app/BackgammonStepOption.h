#pragma once

// One legal single-die backgammon step of the seat to move, with its rank.

#include <cstdint>

struct BackgammonStepOption {
    // Point 1 to 24, or the seat's bar: 25 for seat 0, 0 for seat 1.
    std::int64_t fromPoint = 0;
    // Point 1 to 24, or borne off: 0 for seat 0, 25 for seat 1.
    std::int64_t toPoint = 0;
    std::int64_t dieUsed = 0;
    // The target holds exactly one checker of the other seat.
    bool hitsBlot = false;
    // Higher is better.
    std::int64_t score = 0;

    friend bool operator==(const BackgammonStepOption&, const BackgammonStepOption&) = default;
};
