#pragma once

// Packing one frame's draw list into a frame slot's buffers: the instance records of every
// stem that has a mesh, in ascending stem order, up to the ring's capacity, and the first
// sixteen point lights.

#include "engine/scene/VollaryInstanceGPU.h"
#include "engine/scene/VollaryPointLightGPU.h"
#include "engine/scene/VollarySceneBuilder.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One instanced draw: `count` instances of the stem's mesh from position `offset` of the ring.
struct PackedBatch {
    std::string stem;
    std::int64_t offset = 0;
    std::int64_t count = 0;
};

namespace InstancePacking {

inline constexpr std::int64_t instanceCapacity = 3072;
inline constexpr std::size_t pointLightCapacity = 16;
// The point lights the lit stage shades without a loop; a frame with more is drawn by the
// lit stage's variant that loops over the rest.
inline constexpr std::size_t unrolledLightCount = 4;

// Copies instances into ring and lists the draws. A stem that hasMesh refuses or whose batch
// is empty is skipped and not counted; once the ring is full the remaining stems (those that
// sort last) lose their instances.
std::vector<PackedBatch> packInstances(const VollarySceneBuilder& builder,
                                       const std::function<bool(std::string_view)>& hasMesh,
                                       std::span<VollaryInstanceGPU> ring);

// Copies the first lights that fit into destination and returns how many.
std::size_t packPointLights(std::span<const VollaryPointLightGPU> lights,
                            std::span<VollaryPointLightGPU> destination);

} // namespace InstancePacking
