/*
 * Sorts a mesh's triangles by the one planar projection of the material that covers them, and
 * finds where a draw's instances turn the mesh's local axes. groupByProjection runs soleProjection
 * on each corner's normal and lays the groups back to back in one index list, with a range for
 * each group. worldAxesOf then tells the renderer which world axis's pipeline can draw each local
 * group.
 */
#include "ProjectionGroups.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace ProjectionGroups {

namespace {

// A column of a model matrix is taken as lying along a world axis when its other components
// are below this share of its length: the lit stage's weights go with their fourth powers.
constexpr float alignedTolerance = 1e-3f;

// A zero or non-finite length gives none; otherwise the other two normalised components together
// must stay under alignedTolerance. Example: (0, 0.0005, 2) normalises to about (0, 0.00025, 1),
// whose x and y sum to 0.00025, so the column lies along z.
std::optional<ProjectionAxis> alignedAxis(glm::vec3 column)
{
    const float length = glm::length(column);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return std::nullopt;
    }
    const glm::vec3 direction = glm::abs(column / length);
    for (std::size_t axis = 0; axis < projectionAxisCount; ++axis) {
        const float other = direction[(axis + 1) % 3] + direction[(axis + 2) % 3];
        if (other <= alignedTolerance) {
            return static_cast<ProjectionAxis>(axis);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ProjectionAxis> soleProjection(glm::vec3 normal)
{
    // Weights are fourth powers. For example, (0.1, 0, 1) weighs 0.0001, 0 and 1. That leaves the
    // others 0.0001 of 1.0001, under the 0.001 share, so z stands alone; (0.2, 0, 1) leaves 0.0016
    // and gives none.
    const glm::vec3 squared = normal * normal;
    const glm::vec3 weights = squared * squared;
    const float total = weights.x + weights.y + weights.z;
    if (!(total > 0.0f) || !std::isfinite(total)) {
        return std::nullopt;
    }
    for (std::size_t axis = 0; axis < projectionAxisCount; ++axis) {
        if (total - weights[axis] <= negligibleShare * total) {
            return static_cast<ProjectionAxis>(axis);
        }
    }
    return std::nullopt;
}

ProjectionGroupedIndices groupByProjection(std::span<const VollaryGPUVertex> vertices,
                                           std::span<const std::uint32_t> indices)
{
    constexpr std::size_t blendedGroup = projectionAxisCount;
    std::array<std::vector<std::uint32_t>, projectionAxisCount + 1> groups;
    for (std::size_t first = 0; first + 3 <= indices.size(); first += 3) {
        std::optional<ProjectionAxis> shared;
        bool covered = true;
        for (std::size_t corner = 0; corner < 3 && covered; ++corner) {
            const std::uint32_t index = indices[first + corner];
            const std::optional<ProjectionAxis> axis =
                index < vertices.size() ? soleProjection(glm::vec3(vertices[index].normAndPad))
                                        : std::nullopt;
            // Each corner needs a sole axis equal to the one before it, which chains to all three
            // being equal; the first failing corner ends the loop.
            covered = axis.has_value() && (corner == 0 || axis == shared);
            shared = axis;
        }
        std::vector<std::uint32_t>& group =
            groups[covered ? static_cast<std::size_t>(*shared) : blendedGroup];
        group.insert(group.end(), indices.begin() + first, indices.begin() + first + 3);
    }

    ProjectionGroupedIndices grouped;
    // Ranges follow one another: 6 x, 0 y, 3 z and 9 blended indices give x {0, 6}, y {6, 0}, z
    // {6, 3} and blended {9, 9}.
    for (std::size_t group = 0; group < groups.size(); ++group) {
        const IndexRange range{static_cast<std::uint32_t>(grouped.indices.size()),
                               static_cast<std::uint32_t>(groups[group].size())};
        (group == blendedGroup ? grouped.blended : grouped.alongAxis[group]) = range;
        grouped.indices.insert(grouped.indices.end(), groups[group].begin(), groups[group].end());
    }
    return grouped;
}

WorldAxes worldAxesOf(std::span<const VollaryInstanceGPU> instances)
{
    WorldAxes axes;
    // Columns 0 to 2 of a model matrix hold where it turns local x, y and z; a local axis keeps a
    // world axis only if every instance agrees on it, and with no instances all stay none.
    for (std::size_t local = 0; local < projectionAxisCount; ++local) {
        for (std::size_t instance = 0; instance < instances.size(); ++instance) {
            const std::optional<ProjectionAxis> axis =
                alignedAxis(glm::vec3(instances[instance].modelMatrix[int(local)]));
            if (!axis || (instance > 0 && axis != axes[local])) {
                axes[local] = std::nullopt;
                break;
            }
            axes[local] = axis;
        }
    }
    return axes;
}

} // namespace ProjectionGroups
