#pragma once

// Merges static scene nodes into a few flattened chunks of bounded vertex count and reports
// the reduction in draw calls. A node is never split across chunks. The input nodes and their
// materials are left as they are: the chunks share the geometries and edit only their own
// copies of the materials.

#include "TallowickCreatorStudio/ThermalBudget/SceneGeometry.h"
#include "TallowickCreatorStudio/ThermalBudget/SceneNode.h"
#include "TallowickCreatorStudio/ThermalBudget/StaticChunkBatch.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <vector>

class TeskStaticChunkBatcherV1300 {
public:
    TeskStaticChunkBatcherV1300() = delete;

    // Chunks cast no shadow and carry categoryBitMask. With disableBackfaceDoubleSided, the
    // chunks' opaque alpha-blended materials (transparency at least 0.98) become one-sided.
    static StaticChunkBatch batchStaticNodes(const std::vector<std::shared_ptr<SceneNode>>& nodes,
                                             std::int64_t maxVertsPerChunk,
                                             std::int64_t categoryBitMask,
                                             bool disableBackfaceDoubleSided);

    // Over the node and all its descendants. Sums saturate at the largest 64-bit count.
    static std::int64_t estimateVertexCount(const SceneNode& of);
    static std::int64_t estimateGeometryVertices(const SceneGeometry& geometry);

private:
    struct Leaf {
        std::shared_ptr<SceneGeometry> geometry;
        glm::mat4 transform;
        std::int64_t verts;
    };

    // Depth first, parent before children, each with its world transform.
    static void collectDirectLeaves(const SceneNode& from, const glm::mat4& parentTransform,
                                    std::vector<Leaf>& into);
};
