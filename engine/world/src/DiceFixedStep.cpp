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

    constexpr double subStep = subStepSeconds;
    // Bounding the frame time here (which also turns NaN and negative times into none) keeps
    // the carried time below one sub-step after every call.
    const double frameSeconds =
        dt > 0.0f ? std::min(double(dt), maximumSubStepsPerAdvance * subStep) : 0.0;
    m_pendingSeconds += frameSeconds;

    for (int taken = 0; taken < maximumSubStepsPerAdvance && m_pendingSeconds >= subStep; ++taken) {
        m_pendingSeconds -= subStep;
        ++m_throwSubSteps;
        bool cameToRest = VollaryDieBody::stepTrayPhysics(dice, subStepSeconds, trayCenter,
                                                          trayHalfExtents, floorY, bounceCounter);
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
    m_pendingSeconds = 0.0;
    m_throwSubSteps = 0;
}
