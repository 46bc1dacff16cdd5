/*
 * Runs the tray dice on a fixed sub-step. advance gets a count of due sub-steps from m_clock for
 * each frame's dt and runs VollaryDieBody::stepTrayPhysics that many times. Once a throw has run
 * settleLimitSubSteps sub-steps, it calls forceSettle. The clock and the throw's sub-step count
 * are cleared whenever no die is moving or the dice come to rest, so the next throw starts from
 * zero.
 */
#include "engine/world/DiceFixedStep.h"

#include <algorithm>

namespace {

bool anyDieMoving(std::span<const VollaryDieBody> dice)
{
    return std::any_of(dice.begin(), dice.end(),
                       [](const VollaryDieBody& die) { return !die.isSettled; });
}

} // namespace

bool DiceFixedStep::advance(std::span<VollaryDieBody> dice, float dt, glm::vec3 trayCenter,
                            glm::vec2 trayHalfExtents, float floorY, std::int64_t& bounceCounter)
{
    // Time that passes while nothing flies must not be banked for the next throw.
    if (!anyDieMoving(dice)) {
        reset();
        return false;
    }

    const std::int64_t due = m_clock.take(dt);
    for (std::int64_t taken = 0; taken < due; ++taken) {
        ++m_throwSubSteps;
        bool cameToRest = VollaryDieBody::stepTrayPhysics(dice, subStepSeconds, trayCenter,
                                                          trayHalfExtents, floorY, bounceCounter);
        // The cap is counted across frames, so a throw that keeps jittering still ends after a
        // bounded number of sub-steps.
        if (!cameToRest && m_throwSubSteps >= settleLimitSubSteps) {
            cameToRest = VollaryDieBody::forceSettle(dice, trayCenter, trayHalfExtents, floorY);
        }
        if (cameToRest) {
            reset();
            return true;
        }
    }
    return false;
}

void DiceFixedStep::reset()
{
    m_clock.reset();
    m_throwSubSteps = 0;
}
