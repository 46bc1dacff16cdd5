#pragma once

// The flight of a driven golf ball with drag, spin lift and wind under any gravity and air
// density, so that the same shot plays on Earth or on the Moon.

#include "TallowickSimCore/SimGolfShotResult.h"
#include "TallowickSimCore/SimVec3.h"

namespace SimGolfFlightKernel {

// The ball leaves a 0.05 m tee along +Z, tilted up by launchDeg, with backspin spinRPM;
// gravity is positive downward. Integrated in 0.01 s steps until the ball is down, at most 28 s.
SimGolfShotResult simulateDrive(double ballSpeedMPS, double launchDeg, double spinRPM,
                                double gravityMPS2, double airDensityKgM3, SimVec3 windMPS);

} // namespace SimGolfFlightKernel
