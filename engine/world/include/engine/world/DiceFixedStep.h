#pragma once

// Steps a throw of dice in exact 1/60 s sub-steps whatever the frame times, so that two tables
// that fly the same launch with different frame rates land the same faces. A throw that has
// not come to rest after eight simulated seconds is settled where it lies.

#include "engine/world/VollaryDieBody.h"

#include "platform/core/FrameSubSteps.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <span>

class DiceFixedStep {
public:
    static constexpr float subStepSeconds = 1.0f / 60.0f;
    // Eight seconds of flight.
    static constexpr std::int64_t settleLimitSubSteps = 480;

    // Adds `dt` seconds of frame time and runs every whole sub-step it completes (at most
    // `platform::FrameSubSteps::largestCount`), keeping the remainder for the next call. True
    // exactly once per throw: in the call in which the last moving die comes to rest, or in which
    // the throw reaches `settleLimitSubSteps` and is settled by `VollaryDieBody::forceSettle`.
    // While no die is moving it steps nothing, keeps no time and returns false.
    bool advance(std::span<VollaryDieBody> dice, float dt, glm::vec3 trayCenter,
                 glm::vec2 trayHalfExtents, float floorY, std::int64_t& bounceCounter);

    // Forgets the carried time and the current throw's sub-step count. Call it as each throw
    // is launched, so that a throw cut short (by a new match) leaves nothing behind.
    void reset();

    // Frame time carried towards the next sub-step, in seconds.
    double pendingSeconds() const { return m_clock.pendingSeconds(); }
    // Sub-steps the throw in the air has taken so far.
    std::int64_t throwSubSteps() const { return m_throwSubSteps; }

private:
    platform::FrameSubSteps::FixedSteps m_clock{subStepSeconds};
    std::int64_t m_throwSubSteps = 0;
};
