/*
 * Picks one of four thermal tiers from the device thermal state, low-power mode and a smoothed
 * frame time, then returns that tier's fixed render profile. evaluateProfile runs tierFor and
 * passes its result to profileOf. evaluateCurrentProfile first asks a caller-supplied source for
 * the state, and processThermalState reads it from the shared process info. Nothing is kept
 * between calls, so the result depends only on the inputs.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalBudgetControllerV1300.h"

namespace {

// Frame times up to and including 22 ms count as fast: 22.0 stays coolNominal, while 22.01 drops
// to warmBalanced.
constexpr double slowFrameMs = 22.0;

TeskThermalRenderProfileV1300 profileOf(TeskThermalTierV1300 tier)
{
    // Multisampling and floor reflections stay off in every tier.
    switch (tier) {
    case TeskThermalTierV1300::criticalCoolDown:
        return {tier, 30, false, 1.0, 512, false, 0.0, 4, 12.0f, 0, 0};
    case TeskThermalTierV1300::hotConservation:
        return {tier, 45, false, 1.25, 512, true, 0.0, 6, 16.0f, 1, 1};
    case TeskThermalTierV1300::warmBalanced:
        return {tier, 60, false, 1.45, 1024, true, 0.0, 9, 21.0f, 2, 2};
    case TeskThermalTierV1300::coolNominal:
        // coolNominal leaves the switch, so the row below is also returned for any value outside
        // the four enumerators.
        break;
    }
    return {TeskThermalTierV1300::coolNominal, 60, false, 1.65, 1024, true, 0.0, 12, 26.0f, 4, 4};
}

TeskThermalTierV1300 tierFor(platform::ThermalState thermalState, bool isLowPowerMode,
                             double smoothedFrameMs)
{
    // Checks run from hottest to coolest and the first match wins, so critical overrides low-power
    // mode and any frame time.
    if (thermalState == platform::ThermalState::critical) {
        return TeskThermalTierV1300::criticalCoolDown;
    }
    if (thermalState == platform::ThermalState::serious || isLowPowerMode) {
        return TeskThermalTierV1300::hotConservation;
    }
    // Written as "not at most" so that a frame time that is not a number counts as slow.
    if (thermalState == platform::ThermalState::fair || !(smoothedFrameMs <= slowFrameMs)) {
        return TeskThermalTierV1300::warmBalanced;
    }
    return TeskThermalTierV1300::coolNominal;
}

} // namespace

TeskThermalRenderProfileV1300
TeskThermalBudgetControllerV1300::evaluateProfile(platform::ThermalState thermalState,
                                                  bool isLowPowerMode, double smoothedFrameMs)
{
    return profileOf(tierFor(thermalState, isLowPowerMode, smoothedFrameMs));
}

platform::ThermalState TeskThermalBudgetControllerV1300::processThermalState()
{
    return platform::ProcessInfo::shared().thermalState();
}

TeskThermalRenderProfileV1300 TeskThermalBudgetControllerV1300::evaluateCurrentProfile(
    bool isLowPowerMode, double smoothedFrameMs, const ThermalStateSource& thermalStateSource)
{
    // The source is called exactly once per evaluation, so a source that reads files or sensors
    // sees one read per profile.
    return evaluateProfile(thermalStateSource(), isLowPowerMode, smoothedFrameMs);
}
