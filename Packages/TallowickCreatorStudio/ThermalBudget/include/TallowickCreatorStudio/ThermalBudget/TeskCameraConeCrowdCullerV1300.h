#pragma once

// Decides per crowd actor and frame whether it is drawn, animated, and given cloth and hair
// simulation, within a render profile's budgets. The nearest eligible actors get the budgets
// first; farther ones animate at half or quarter rate, spread over the actors by index.

#include "TallowickCreatorStudio/ThermalBudget/TeskCrowdCullDecisionV1300.h"
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalRenderProfileV1300.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

class TeskCameraConeCrowdCullerV1300 {
public:
    TeskCameraConeCrowdCullerV1300() = delete;

    // Positions and the camera lie in one ground plane. actorHasCloth may be shorter than the
    // positions: uncovered actors have no cloth. One decision per actor, in input order.
    static std::vector<TeskCrowdCullDecisionV1300>
    evaluateCrowd(const std::vector<glm::vec2>& actorPositions,
                  const std::vector<bool>& actorHasCloth, glm::vec2 cameraPos,
                  glm::vec2 cameraForward, const TeskThermalRenderProfileV1300& profile,
                  std::int64_t frameIndex);
};
