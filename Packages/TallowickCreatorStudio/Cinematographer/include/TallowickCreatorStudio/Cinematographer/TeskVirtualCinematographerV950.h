#pragma once

// Pure camera and footage functions for games that film themselves like a documentary:
// depth-of-field blur, a footage frame score with its verdict, and NPC eye gaze. Every result
// depends only on the arguments; everything is computed in single precision.

#include "TallowickCreatorStudio/Cinematographer/TeskCinemaLensMMV950.h"
#include "TallowickCreatorStudio/Cinematographer/TeskDocumentaryShotScoreV950.h"
#include "TallowickCreatorStudio/Cinematographer/TeskNPCEyeGazeStateV950.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class TeskVirtualCinematographerV950 {
public:
    TeskVirtualCinematographerV950() = delete;

    // The thin-lens blur circle of a point at depthMeters with the lens focused at
    // focusMeters, scaled by 180 and capped: 0 sharp to 1 fully blurred.
    static float circleOfConfusion01(float depthMeters, float focusMeters,
                                     TeskCinemaLensMMV950 lens);

    // subjectScreenUV lies in the unit square. A total that is not a number scores 0; one
    // beyond what the payout can hold is limited to the largest score whose payout fits.
    static TeskDocumentaryShotScoreV950 scoreFootageFrame(glm::vec2 subjectScreenUV,
                                                          float distanceMeters,
                                                          float subjectRarity01,
                                                          float actionVelocityMPS);

    // Positions in world space with y up; npcForwardXZ is the head's facing on the ground
    // plane as (x, z).
    static TeskNPCEyeGazeStateV950 evaluateNPCEyeGaze(glm::vec3 npcHeadPos, glm::vec2 npcForwardXZ,
                                                      glm::vec3 playerEyePos, float timeSec,
                                                      float stress01);
};
