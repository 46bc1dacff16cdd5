#pragma once

// One physically simulated die of the tabletop: a six-sided cube (backgammon) or a tetrahedral
// two-valued die (the Royal Game of Ur), and the tray step that flies a whole throw of them
// inside a walled tray until every die rests and shows its value.

#include "platform/core/Quaternion.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <span>

struct VollaryDieBody {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    platform::Quaternion orientation = platform::Quaternion::identity();
    // World-frame spin; its direction is the spin axis, its length radians per second.
    glm::vec3 angularVelocity{0.0f};
    bool isTetrahedralUrDie = false;
    bool isSettled = true;
    // 1 to 6 for a cube, 0 or 1 for a tetrahedral die; valid while settled.
    std::int64_t settledValue = 6;
    // Hard floor impacts of this die; never reset by the die itself.
    std::int64_t bounceCount = 0;
    // Seconds spent continuously in the rest band.
    float settleTimer = 0.0f;
    glm::vec3 tintRGB{1.0f};

    // Half the edge of the cube.
    static constexpr float halfSize = 0.48f;

    // A die at rest at `position` with the identity orientation, showing 1 (tetrahedral) or
    // 6 (cube).
    VollaryDieBody(glm::vec3 position, bool isTetrahedralUrDie, glm::vec3 tintRGB);

    // The value the current orientation shows: the face or tip pointing most nearly up, ties
    // going to the lower pip or tip.
    std::int64_t readPhysicalTopPipFace() const;

    // The orientation that shows `forPipFace` on top (6 for any value outside 1 to 5), turned
    // about world +Y by `currentYaw` radians.
    static platform::Quaternion snapQuaternion(std::int64_t forPipFace, float currentYaw);

    // One time step of a throw for every unsettled die, edited in place; `bounceCounter` counts
    // floor impacts and wall contacts. True in the one call in which the last moving die comes
    // to rest, false otherwise (also when every die was already at rest).
    static bool stepTrayPhysics(std::span<VollaryDieBody> dice, float dt, glm::vec3 trayCenter,
                                glm::vec2 trayHalfExtents, float floorY,
                                std::int64_t& bounceCounter);

    // Ends a throw that would not come to rest: every unsettled die stops where it is (kept
    // inside the walls and above the floor), reads its face and settles on it, a cube turned
    // to lie square on that face. True when it settled at least one die.
    static bool forceSettle(std::span<VollaryDieBody> dice, glm::vec3 trayCenter,
                            glm::vec2 trayHalfExtents, float floorY);
};
