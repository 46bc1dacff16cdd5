#pragma once

// What the sun's shadow map is drawn from, reduced to bytes that compare equal exactly when the
// map would come out the same: the sun's projection, each draw's mesh and instance range, the
// placement and animation of every instance drawn, and the world's time while any of them
// animates. Tints, materials and lights do not cast, so they are left out.

#include "engine/scene/VollaryInstanceGPU.h"

#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <span>
#include <vector>

// One instanced draw of the shadow pass: the mesh (identified by its address) and the range of
// the instance ring it draws.
struct ShadowCasterDraw {
    const void* mesh = nullptr;
    std::int64_t offset = 0;
    std::int64_t count = 0;
};

namespace ShadowCasters {

// Whether the vertex stage moves an instance's vertices over time (animation modes 1 to 4).
bool isAnimated(const VollaryInstanceGPU& instance);

// The signature of one shadow pass; of a draw's range, only the part within the ring counts.
std::vector<std::byte> signature(const glm::mat4& lightViewProjection, float elapsedSeconds,
                                 std::span<const ShadowCasterDraw> draws,
                                 std::span<const VollaryInstanceGPU> ring);

} // namespace ShadowCasters
