/*
 * Culls instances against the camera's clip volume by testing the eight corners of each instance's
 * mesh box. Surviving consecutive indices are merged into runs. Instances that
 * ShadowCasters::isAnimated reports are never tested, because the vertex stage moves their
 * vertices.
 */
#include "InstanceVisibility.h"

#include "ShadowCasters.h"

#include <algorithm>
#include <array>
#include <glm/vec4.hpp>

namespace InstanceVisibility {

namespace {

bool isOutsideTheView(const glm::mat4& viewProjection, glm::vec3 minBounds, glm::vec3 maxBounds,
                      const VollaryInstanceGPU& instance)
{
    // Combining the matrices once per instance costs each corner a single matrix-vector product.
    const glm::mat4 toClip = viewProjection * instance.modelMatrix;
    // Per plane of the clip volume, whether every corner so far lies beyond it.
    std::array<bool, 6> allBeyond{true, true, true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
        // Bit 0 picks x, bit 1 y and bit 2 z. Corner 5 (binary 101) is (max.x, min.y, max.z).
        const glm::vec4 local{(corner & 1) != 0 ? maxBounds.x : minBounds.x,
                              (corner & 2) != 0 ? maxBounds.y : minBounds.y,
                              (corner & 4) != 0 ? maxBounds.z : minBounds.z, 1.0f};
        const glm::vec4 clip = toClip * local;
        // The six planes are left, right, bottom, top, near (depth below 0) and far.
        const std::array<bool, 6> beyond{clip.x<-clip.w, clip.x> clip.w,
                                         clip.y<-clip.w, clip.y> clip.w,
                                         clip.z<0.0f, clip.z> clip.w};
        for (std::size_t plane = 0; plane < beyond.size(); ++plane) {
            allBeyond[plane] = allBeyond[plane] && beyond[plane];
        }
    }
    // The test is conservative: a box that lies beyond no single plane is kept, even if it sits
    // outside the view near a corner of the frustum.
    return std::ranges::any_of(allBeyond, [](bool beyond) { return beyond; });
}

} // namespace

std::vector<InstanceRun> visibleRuns(const glm::mat4& viewProjection, glm::vec3 minBounds,
                                     glm::vec3 maxBounds, std::span<const VollaryInstanceGPU> ring,
                                     InstanceRun run)
{
    const auto size = static_cast<std::int64_t>(ring.size());
    // The run is clipped to the ring. Offset 10 with count 100 in a ring of 50 visits indices 10
    // to 49, and a negative offset starts at 0.
    const std::int64_t first = std::clamp<std::int64_t>(run.offset, 0, size);
    const std::int64_t end = first + std::clamp<std::int64_t>(run.count, 0, size - first);
    std::vector<InstanceRun> runs;
    for (std::int64_t index = first; index < end; ++index) {
        const VollaryInstanceGPU& instance = ring[static_cast<std::size_t>(index)];
        if (!ShadowCasters::isAnimated(instance) &&
            isOutsideTheView(viewProjection, minBounds, maxBounds, instance)) {
            continue;
        }
        // Visible indices 3, 4 and 6 give the runs {3, 2} and {6, 1}.
        if (!runs.empty() && runs.back().offset + runs.back().count == index) {
            ++runs.back().count;
        } else {
            runs.push_back({index, 1});
        }
    }
    return runs;
}

} // namespace InstanceVisibility
