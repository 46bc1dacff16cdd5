/*
 * Runs the juice controller. triggerImpact raises trauma, extends the hit-stop, sets a fresh
 * squash and may add a popup. step() flies a frame as bounded steps, and each step counts down the
 * hit-stop, shakes and decays trauma, relaxes the squash and ages popups.
 */
#include "TallowickCreatorStudio/Juice/TeskGameFeelJuiceControllerV1030.h"

#include "JuiceRules.h"

#include <cmath>

namespace {

// Trauma at or below this neither shakes nor decays, so a tiny remainder can stay.
constexpr double shakeThreshold = 0.001;
constexpr double shakeAmplitudeX = 18.0;
constexpr double shakeAmplitudeY = 14.0;
constexpr double shakeAmplitudeDegrees = 2.6;
constexpr double shakeRateX = 78.0;
constexpr double shakeRateY = 93.0;
constexpr double shakeRateAngle = 64.0;

} // namespace

void TeskGameFeelJuiceControllerV1030::triggerImpact(double intensity, double hitStopSeconds,
                                                     const std::optional<std::string>& popupText,
                                                     std::uint32_t popupHex,
                                                     glm::dvec2 normalizedPos)
{
    const double amount = juice::effectiveIntensity(intensity);
    // Capped at 1: two full impacts give 0.85 + 0.85, which becomes 1.
    trauma = std::min(trauma.get() + juice::traumaGain * amount, 1.0);
    // The longer of the two is kept, so an impact never shortens a hit-stop already running.
    hitStopRemaining = std::max(hitStopRemaining.get(), hitStopSeconds);
    squashScaleX = juice::squashX(amount);
    squashScaleY = juice::squashY(amount);
    totalImpactCount = totalImpactCount.get() + 1;
    if (popupText) {
        std::vector<TeskJuiceFloatingPopupV1030> list = popups.get();
        list.emplace_back(*popupText, popupHex, normalizedPos.x, normalizedPos.y, popupLifetime);
        if (list.size() > popupsKept) {
            // Drops the oldest from the front: with 13 popups the first goes and the newest 12
            // stay.
            list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(popupsKept));
        }
        popups = std::move(list);
    }
}

bool TeskGameFeelJuiceControllerV1030::step(double dt)
{
    platform::FrameSubSteps::advance(dt, juice::stepBounds,
                                     [this](double step) { stepOnce(step); });
    // A remainder of at most a tenth of a millisecond counts as over, though it is only zeroed by
    // a later step.
    return hitStopRemaining.get() > juice::hitStopThreshold;
}

void TeskGameFeelJuiceControllerV1030::stepOnce(double step)
{
    m_elapsed += step;
    if (hitStopRemaining.get() > 0.0) {
        hitStopRemaining = std::max(hitStopRemaining.get() - step, 0.0);
    }

    if (trauma.get() > shakeThreshold) {
        // The shake follows the trauma from before this step's decay.
        const double strength = trauma.get() * trauma.get();
        // Squaring makes weak trauma shake far less: trauma 0.5 gives a quarter of the strength.
        shakeOffset = glm::dvec2(strength * shakeAmplitudeX * std::sin(shakeRateX * m_elapsed),
                                 strength * shakeAmplitudeY * std::cos(shakeRateY * m_elapsed));
        shakeAngleDeg = strength * shakeAmplitudeDegrees * std::sin(shakeRateAngle * m_elapsed);
        trauma = std::max(trauma.get() - juice::traumaDecayPerSecond * step, 0.0);
    } else {
        shakeOffset = glm::dvec2(0.0);
        shakeAngleDeg = 0.0;
    }

    const double relaxation = juice::relaxation(step);
    // Each scale moves a fraction of the way back to 1. A step of 1/60 s gives 14/60 ≈ 0.233, so
    // 1.28 becomes 1.2147.
    squashScaleX = squashScaleX.get() + (1.0 - squashScaleX.get()) * relaxation;
    squashScaleY = squashScaleY.get() + (1.0 - squashScaleY.get()) * relaxation;

    std::vector<TeskJuiceFloatingPopupV1030> list = popups.get();
    for (TeskJuiceFloatingPopupV1030& popup : list) {
        popup.age += step;
        popup.normalizedY -= popupRisePerSecond * step;
    }
    std::erase_if(list, [](const auto& popup) { return popup.age >= popup.lifetime; });
    popups = std::move(list);
}
