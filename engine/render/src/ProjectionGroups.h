#pragma once

// Which single projection of the lit stage's material covers a triangle. The lit stage blends
// three planar reads of the material by the fourth powers of the normal's components; where a
// surface's normals all lie along one axis the other two planes weigh nothing, and a draw of
// such triangles can run a lit stage that reads that plane alone. The grouping is made once
// per mesh in the mesh's own frame; which world axis a group ends up along follows from the
// model matrices of the instances drawn.

#include "engine/scene/VollaryGPUVertex.h"
#include "engine/scene/VollaryInstanceGPU.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

enum class ProjectionAxis { x, y, z };
inline constexpr std::size_t projectionAxisCount = 3;

// count indices from position first of an index buffer.
struct IndexRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    bool operator==(const IndexRange&) const = default;
};

// A mesh's triangles reordered by the projection that covers them: those along x, then y, then
// z, then the ones that need all three, each group in the mesh's order.
struct ProjectionGroupedIndices {
    std::vector<std::uint32_t> indices;
    std::array<IndexRange, projectionAxisCount> alongAxis;
    IndexRange blended;
};

// The world axis each local axis of a mesh is turned onto by the instances of a draw; none
// for a local axis that some instance turns off every world axis, or onto different ones.
using WorldAxes = std::array<std::optional<ProjectionAxis>, projectionAxisCount>;

namespace ProjectionGroups {

// The other planes' share of the blend below which a plane stands alone: its difference to
// the blended material is far below what a pixel can show.
inline constexpr float negligibleShare = 1e-3f;

// The axis whose plane alone carries the blend at this normal, if there is one.
std::optional<ProjectionAxis> soleProjection(glm::vec3 normal);

// The triangles of indices (three a triangle; a trailing partial triangle is dropped) grouped
// by the projection that covers all three of their vertices' normals. A triangle with an index
// outside vertices goes with the blended ones.
ProjectionGroupedIndices groupByProjection(std::span<const VollaryGPUVertex> vertices,
                                           std::span<const std::uint32_t> indices);

// Where the model matrices of instances turn the local axes.
WorldAxes worldAxesOf(std::span<const VollaryInstanceGPU> instances);

} // namespace ProjectionGroups
