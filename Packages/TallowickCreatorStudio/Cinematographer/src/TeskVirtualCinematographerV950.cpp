#include "TallowickCreatorStudio/Cinematographer/TeskVirtualCinematographerV950.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <glm/geometric.hpp>

namespace {

// The constants of the angle wrap and the blink, slightly below the single-precision pi.
constexpr float halfTurnRadians = 3.1415925f;
constexpr float fullTurnRadians = 6.283185f;

constexpr std::array<glm::vec2, 5> compositionAnchors{{
    {0.333f, 0.333f},
    {0.667f, 0.333f},
    {0.333f, 0.667f},
    {0.667f, 0.667f},
    {0.5f, 0.5f},
}};

constexpr float idealSubjectDistanceMeters = 12.0f;

// The largest scores whose fourfold payout still fits a signed 64-bit integer.
constexpr std::int64_t largestScore = std::numeric_limits<std::int64_t>::max() / 4;
constexpr std::int64_t smallestScore = std::numeric_limits<std::int64_t>::min() / 4;

std::int64_t wholeScore(float total)
{
    if (std::isnan(total)) {
        return 0;
    }
    const double wide = total;
    if (wide >= static_cast<double>(largestScore)) {
        return largestScore;
    }
    if (wide <= static_cast<double>(smallestScore)) {
        return smallestScore;
    }
    return static_cast<std::int64_t>(total);
}

const char* verdictFor(std::int64_t totalViralScore)
{
    if (totalViralScore >= 1200) {
        return "VELLACORT / VIRAL FRONT-PAGE SHOT!";
    }
    if (totalViralScore >= 700) {
        return "BROADCAST GRADE FOOTAGE";
    }
    return "B-ROLL COVERAGE";
}

} // namespace

float TeskVirtualCinematographerV950::circleOfConfusion01(float depthMeters, float focusMeters,
                                                          TeskCinemaLensMMV950 lens)
{
    const float focalLength = lens.focalLengthMeters();
    float blur = focalLength * (focalLength / lens.fStopAperture());
    // The floors keep focus just beyond the focal length and very near depths finite.
    blur = blur / std::max(focusMeters - focalLength, 0.15f);
    blur = blur * (std::fabs(depthMeters - focusMeters) / std::max(depthMeters, 0.25f));
    blur = blur * 180.0f;
    return std::min(blur, 1.0f);
}

TeskDocumentaryShotScoreV950
TeskVirtualCinematographerV950::scoreFootageFrame(glm::vec2 subjectScreenUV, float distanceMeters,
                                                  float subjectRarity01, float actionVelocityMPS)
{
    float nearestAnchor = std::numeric_limits<float>::infinity();
    for (const glm::vec2 anchor : compositionAnchors) {
        nearestAnchor = std::min(nearestAnchor, glm::distance(subjectScreenUV, anchor));
    }

    TeskDocumentaryShotScoreV950 score;
    score.compositionScore01 = std::max(std::min(1.0f - 2.4f * nearestAnchor, 1.0f), 0.0f);
    score.proximityScore01 = std::max(
        std::min(1.0f - std::fabs(distanceMeters - idealSubjectDistanceMeters) / 45.0f, 1.0f),
        0.1f);
    score.rarityMultiplier =
        !(subjectRarity01 < 1.0f) ? 3.5f : 1.0f + 2.5f * std::max(subjectRarity01, 0.0f);
    // Slow or backward action gets no floor.
    const float actionFactor = 1.0f + std::min(0.06f * actionVelocityMPS, 1.2f);

    const float total =
        actionFactor * (score.rarityMultiplier *
                        (score.proximityScore01 * 280.0f + score.compositionScore01 * 420.0f));
    score.totalViralScore = wholeScore(total);
    score.estimatedPayoutUSD = 4 * score.totalViralScore;
    score.verdict = verdictFor(score.totalViralScore);
    return score;
}

TeskNPCEyeGazeStateV950 TeskVirtualCinematographerV950::evaluateNPCEyeGaze(glm::vec3 npcHeadPos,
                                                                           glm::vec2 npcForwardXZ,
                                                                           glm::vec3 playerEyePos,
                                                                           float timeSec,
                                                                           float stress01)
{
    const glm::vec3 toPlayer = playerEyePos - npcHeadPos;

    // Bearings from the -z axis, positive toward +x; the forward vector's y is its z.
    float yaw = std::atan2(toPlayer.x, -toPlayer.z) - std::atan2(npcForwardXZ.x, -npcForwardXZ.y);
    while (yaw > halfTurnRadians) {
        yaw -= fullTurnRadians;
    }
    while (yaw < -halfTurnRadians) {
        yaw += fullTurnRadians;
    }

    TeskNPCEyeGazeStateV950 gaze;
    // The eyes close and reopen along half a sine wave in the last 0.18 s of every 3.8 s.
    const float cyclePhase = std::fmod(timeSec, 3.8f);
    if (cyclePhase > 3.62f) {
        gaze.blinkClosed01 = std::sin((cyclePhase - 3.62f) / 0.18f * halfTurnRadians);
    }

    if (stress01 > 0.55f) {
        gaze.suspiciousDartOffsetRad = stress01 * (std::sin(timeSec * 5.2f) * 0.24f);
    }

    const float horizontalDistance = std::sqrt(toPlayer.x * toPlayer.x + toPlayer.z * toPlayer.z);
    gaze.eyePitchRad =
        std::clamp(std::atan2(toPlayer.y, std::max(horizontalDistance, 0.01f)), -0.35f, 0.35f);
    // The dart is added after the limit, so darting eyes may look further aside.
    gaze.eyeYawRad = std::clamp(yaw, -0.55f, 0.55f) + gaze.suspiciousDartOffsetRad;
    return gaze;
}
