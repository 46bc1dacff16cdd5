#pragma once

// One legal Royal Game of Ur move: a piece of the seat to move and the course step it reaches.

#include <cstdint>

struct UrPieceMove {
    std::int64_t pieceIdx = 0;
    // 0 to 13 on the seat's course, 14 borne off.
    std::int64_t destStep = 0;
    // Sends the other seat's piece on the same shared-lane square back off the board.
    bool captures = false;
    // Ends on a rosette: the seat throws again.
    bool rosette = false;
    // Higher is better.
    std::int64_t score = 0;

    friend bool operator==(const UrPieceMove&, const UrPieceMove&) = default;
};
