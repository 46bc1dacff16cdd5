/*
 * Applies the controller's impact and decay rules to plain fields, using the same constants and
 * sub-step bounds. Each step counts down the hit-stop, decays trauma and relaxes the squash toward
 * 1.
 */
#include "TallowickCreatorStudio/Juice/TeskJuicePhysicsKernelV1030.h"

#include "JuiceRules.h"

void TeskJuicePhysicsKernelV1030::triggerImpact(double intensity, double hitStopSeconds)
{
    const double amount = juice::effectiveIntensity(intensity);
    trauma = std::min(trauma + juice::traumaGain * amount, 1.0);
    hitStopRemaining = std::max(hitStopRemaining, hitStopSeconds);
    squashScaleX = juice::squashX(amount);
    squashScaleY = juice::squashY(amount);
    totalImpactCount += 1;
}

bool TeskJuicePhysicsKernelV1030::step(double dt)
{
    platform::FrameSubSteps::advance(dt, juice::stepBounds, [this](double step) {
        if (hitStopRemaining > 0.0) {
            hitStopRemaining = std::max(hitStopRemaining - step, 0.0);
        }
        // Unlike the controller, trauma decays here even below the shake threshold.
        trauma = std::max(trauma - juice::traumaDecayPerSecond * step, 0.0);
        const double relaxation = juice::relaxation(step);
        squashScaleX += (1.0 - squashScaleX) * relaxation;
        squashScaleY += (1.0 - squashScaleY) * relaxation;
    });
    return hitStopRemaining > juice::hitStopThreshold;
}
