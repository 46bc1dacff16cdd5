/*
 * Integrates one golf drive in fixed steps, updating the velocity before the position. Each step,
 * drag and lift coefficients follow from the spin factor, which is spin rate times radius over air
 * speed relative to the wind. Spin decays a little every step, and the apex is tracked. The loop
 * runs while the ball is above ground or still rising, and stops at 28 s at most. Carry is the
 * horizontal distance from the tee in yards.
 */
#include "TallowickSimCore/SimGolfFlightKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace SimGolfFlightKernel {

namespace {

constexpr double ballRadius = 0.021335;
constexpr double ballMass = 0.04593;
// π × 0.021335², as the title's data gives it.
constexpr double ballCrossSection = 0.0014299971341046563;
constexpr double teeHeight = 0.05;
constexpr double timeStep = 0.01;
constexpr double longestFlight = 28.0;
// The floor on air speed keeps the spin factor and the drag per unit velocity from dividing by
// zero.
constexpr double slowestAirSpeed = 0.001;
constexpr double spinDecayPerStep = 0.9992;
constexpr double yardsPerMetre = 1.09361;

} // namespace

SimGolfShotResult simulateDrive(double ballSpeedMPS, double launchDeg, double spinRPM,
                                double gravityMPS2, double airDensityKgM3, SimVec3 windMPS)
{
    const double launch = launchDeg * std::numbers::pi / 180.0;
    const double sine = std::sin(launch);
    const double cosine = std::cos(launch);

    SimVec3 velocity{0.0, ballSpeedMPS * sine, ballSpeedMPS * cosine};
    SimVec3 position{0.0, teeHeight, 0.0};
    double apex = teeHeight;
    double time = 0.0;
    // The spin is converted from rpm to rad/s as 2π/60 per rpm, so 3000 rpm is about 314 rad/s.
    double spinRate = (spinRPM + spinRPM) * std::numbers::pi / 60.0;
    const double halfDensity = airDensityKgM3 * 0.5;

    while (position.y > 0.0 || velocity.y > 0.0) {
        const SimVec3 relative = velocity - windMPS;
        const double airSpeed =
            std::max(std::sqrt((relative.x * relative.x + relative.y * relative.y) +
                               relative.z * relative.z),
                     slowestAirSpeed);
        // For example, 314 rad/s at 70 m/s gives a spin factor of about 0.096, a drag coefficient
        // of about 0.228 and a lift coefficient of about 0.056. The caps hold them at most 0.285
        // and 0.32.
        const double spinFactor = (spinRate * ballRadius) / airSpeed;
        const double dragCoefficient = std::min(spinFactor, 0.5) * 0.14 + 0.215;
        const double liftCoefficient = std::min(spinFactor * 0.58, 0.32);
        const double forceScale = airSpeed * (halfDensity * airSpeed) * ballCrossSection;
        const double dragPerVelocity = -(forceScale * dragCoefficient) / (airSpeed * ballMass);
        SimVec3 acceleration = relative * dragPerVelocity;
        // Lift acts straight up, not across the flight path.
        acceleration.y = ((forceScale * liftCoefficient) / ballMass + acceleration.y) - gravityMPS2;

        velocity = velocity + acceleration * timeStep;
        position = position + velocity * timeStep;
        if (position.y >= apex) {
            apex = position.y;
        }
        spinRate = spinRate * spinDecayPerStep;
        time = time + timeStep;
        // Written negated so that the loop also stops once the summed steps reach 28 s.
        if (!(time < longestFlight)) {
            break;
        }
    }

    return SimGolfShotResult{
        .carryYards = std::sqrt(position.x * position.x + position.z * position.z) * yardsPerMetre,
        .apexYards = apex * yardsPerMetre,
        .flightSeconds = time,
        .landingPoint = position,
    };
}

} // namespace SimGolfFlightKernel
