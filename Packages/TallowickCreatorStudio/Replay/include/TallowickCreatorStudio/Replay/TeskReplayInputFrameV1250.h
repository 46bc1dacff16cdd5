#pragma once

// One simulation tick of a replay: its duration and the player's quantised inputs, eight
// bytes in memory and in the file.

#include <cstdint>

struct TeskReplayInputFrameV1250 {
    std::uint16_t dtMs = 0;
    // Movement axes in hundredths.
    std::int8_t moveForwardQ = 0;
    std::int8_t moveStrafeQ = 0;
    // Change of heading in milliradians.
    std::int16_t yawDeltaQ = 0;
    // The actions pressed in the tick, one bit each.
    std::uint8_t actionMask = 0;
    std::uint8_t pad = 0;

    TeskReplayInputFrameV1250() = default;
    // Rounds halves away from zero and clamps to the field's range; an input that is not a
    // number quantises to 0, infinities to the range's ends.
    TeskReplayInputFrameV1250(std::uint16_t dtMs, float moveForward, float moveStrafe,
                              float yawDeltaRad, std::uint8_t actionMask);

    bool operator==(const TeskReplayInputFrameV1250&) const = default;
};

static_assert(sizeof(TeskReplayInputFrameV1250) == 8);
