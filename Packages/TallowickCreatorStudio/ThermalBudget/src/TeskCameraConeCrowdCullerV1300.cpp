#include "TallowickCreatorStudio/ThermalBudget/TeskCameraConeCrowdCullerV1300.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/geometric.hpp>

namespace {

// Actors this close are always drawn, whatever the camera faces.
constexpr float alwaysInsideMeters = 5.5f;
// The cosine bound of a cone of about 100 degrees to each side of the forward direction.
constexpr float coneCosine = -0.18f;

constexpr float fullRateMeters = 11.0f;
constexpr float halfRateMeters = 19.0f;
constexpr float clothMeters = 16.0f;
constexpr float hairMeters = 14.0f;

struct Candidate {
    std::size_t index;
    float distance;
    bool inCone;
};

bool isInCone(glm::vec2 delta, float distance, glm::vec2 forward, float cullDistance)
{
    if (distance < alwaysInsideMeters) {
        return true;
    }
    if (distance > cullDistance) {
        return false;
    }
    return glm::dot(forward, delta / std::max(distance, 0.001f)) > coneCosine;
}

// Parity and multiples of 4 of frameIndex + index; unsigned so that any frame number wraps
// without changing the low bits.
bool stepsThisFrame(float distance, std::int64_t frameIndex, std::size_t index)
{
    if (distance < fullRateMeters) {
        return true;
    }
    const std::uint64_t phase = static_cast<std::uint64_t>(frameIndex) + index;
    if (distance < halfRateMeters) {
        return (phase & 1u) == 0;
    }
    return (phase & 3u) == 0;
}

// Nearest first; a distance that is not a number (such an actor is never in the cone) sorts
// last, so the order stays well defined.
bool isNearer(const Candidate& left, const Candidate& right)
{
    if (std::isnan(left.distance)) {
        return false;
    }
    if (std::isnan(right.distance)) {
        return true;
    }
    return left.distance < right.distance;
}

} // namespace

std::vector<TeskCrowdCullDecisionV1300> TeskCameraConeCrowdCullerV1300::evaluateCrowd(
    const std::vector<glm::vec2>& actorPositions, const std::vector<bool>& actorHasCloth,
    glm::vec2 cameraPos, glm::vec2 cameraForward, const TeskThermalRenderProfileV1300& profile,
    std::int64_t frameIndex)
{
    if (actorPositions.empty()) {
        return {};
    }

    const float forwardLength = glm::length(cameraForward);
    const glm::vec2 forward =
        forwardLength > 1e-4f ? cameraForward / forwardLength : glm::vec2(0.0f, 1.0f);

    std::vector<Candidate> candidates;
    candidates.reserve(actorPositions.size());
    for (std::size_t index = 0; index < actorPositions.size(); ++index) {
        const glm::vec2 delta = actorPositions[index] - cameraPos;
        const float distance = glm::length(delta);
        candidates.push_back(
            {index, distance, isInCone(delta, distance, forward, profile.actorCullDistanceMeters)});
    }
    std::stable_sort(candidates.begin(), candidates.end(), isNearer);

    std::vector<TeskCrowdCullDecisionV1300> decisions(actorPositions.size());
    std::int64_t visible = 0;
    std::int64_t cloth = 0;
    std::int64_t hair = 0;
    for (const Candidate& candidate : candidates) {
        TeskCrowdCullDecisionV1300& decision = decisions[candidate.index];
        decision.distanceMeters = candidate.distance;
        if (!candidate.inCone || visible >= profile.maxVisibleActors) {
            continue;
        }

        decision.isVisible = true;
        decision.shouldStepAnimationThisFrame =
            stepsThisFrame(candidate.distance, frameIndex, candidate.index);
        // An actor that skips its animation frame uses no simulation budget.
        if (decision.shouldStepAnimationThisFrame) {
            const bool hasCloth =
                candidate.index < actorHasCloth.size() && actorHasCloth[candidate.index];
            if (candidate.distance < clothMeters && hasCloth && cloth < profile.clothSimBudget) {
                decision.allowClothSim = true;
                ++cloth;
            }
            if (candidate.distance < hairMeters && hair < profile.hairSimBudget) {
                decision.allowHairSim = true;
                ++hair;
            }
        }
        ++visible;
    }
    return decisions;
}
