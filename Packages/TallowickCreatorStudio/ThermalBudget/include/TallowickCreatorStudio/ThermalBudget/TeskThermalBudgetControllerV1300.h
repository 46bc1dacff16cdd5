#pragma once

// Turns the machine's thermal state, low-power mode and the measured frame time into a render
// profile, so heavy scenes shed work before the machine throttles them.

#include "TallowickCreatorStudio/ThermalBudget/TeskThermalRenderProfileV1300.h"

#include "platform/core/ProcessInfo.h"

#include <functional>

class TeskThermalBudgetControllerV1300 {
public:
    TeskThermalBudgetControllerV1300() = delete;

    // Critical state, then serious state or low-power mode, then a fair state or a slow frame
    // (above 22 ms, or not a number), else the cool tier.
    static TeskThermalRenderProfileV1300 evaluateProfile(platform::ThermalState thermalState,
                                                         bool isLowPowerMode,
                                                         double smoothedFrameMs);

    using ThermalStateSource = std::function<platform::ThermalState()>;
    // The process's thermal state, from the kernel's thermal zones.
    static platform::ThermalState processThermalState();
    // The profile for the state the source reads now.
    static TeskThermalRenderProfileV1300
    evaluateCurrentProfile(bool isLowPowerMode, double smoothedFrameMs,
                           const ThermalStateSource& thermalStateSource = processThermalState);
};
