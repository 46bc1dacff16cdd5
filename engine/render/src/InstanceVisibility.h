#pragma once

// Which instances of a draw can show in the camera's view, so that the camera's passes leave
// the others out: the driver transforms and clips every triangle it is given on one thread.
// The sun's shadow pass still draws every instance, since one out of view may cast into it.

#include "engine/scene/VollaryInstanceGPU.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

// count instances from position offset of the instance ring.
struct InstanceRun {
    std::int64_t offset = 0;
    std::int64_t count = 0;

    bool operator==(const InstanceRun&) const = default;
};

namespace InstanceVisibility {

// The runs of run's instances in ring that may be seen through viewProjection (clip space
// with depth from 0 to 1), in order, each as long as it can be. An instance is left out only
// when all eight corners of its mesh's box [minBounds, maxBounds], placed by its model matrix,
// lie beyond one plane of the clip volume; instances the vertex stage animates are kept.
std::vector<InstanceRun> visibleRuns(const glm::mat4& viewProjection, glm::vec3 minBounds,
                                     glm::vec3 maxBounds, std::span<const VollaryInstanceGPU> ring,
                                     InstanceRun run);

} // namespace InstanceVisibility
