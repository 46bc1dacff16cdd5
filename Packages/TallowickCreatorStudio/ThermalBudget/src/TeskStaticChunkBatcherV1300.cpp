/*
 * Estimates vertex counts per shape and packs the geometry leaves of each input node into a bucket
 * node. The bucket is flushed into a flattened chunk when the next node would push it past the
 * limit. Leaves are placed as fresh nodes with their world transforms, so the input nodes stay
 * where they are. Counts use saturating sums, and the receipt is filled at the end from the node,
 * chunk and vertex totals.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskStaticChunkBatcherV1300.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t largestCount = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallestCount = std::numeric_limits<std::int64_t>::min();

// Vertex counts of custom geometries are the caller's; their sums must not overflow.
std::int64_t saturatingAdd(std::int64_t left, std::int64_t right)
{
    // Clamps to the 64-bit range instead of wrapping: largestCount plus 1 stays largestCount.
    if (right > 0 && left > largestCount - right) {
        return largestCount;
    }
    if (right < 0 && left < smallestCount - right) {
        return smallestCount;
    }
    return left + right;
}

// Segment counts are 32-bit, so these products fit 64 bits.
struct PrimitiveVertexEstimate {
    std::int64_t operator()(const SceneGeometry::Box& box) const
    {
        if (box.chamferRadius <= 1e-4f) {
            return 24;
        }
        // A chamfer radius above 1e-4 adds 48 vertices per segment, so 5 segments give 264.
        return 24 + 48 * static_cast<std::int64_t>(box.chamferSegmentCount);
    }
    std::int64_t operator()(const SceneGeometry::Sphere& sphere) const
    {
        // Fewer than 3 segments count as 3: 48 segments give 49 × 49 = 2401, and 1 segment gives
        // 16.
        const std::int64_t rings = std::max<std::int64_t>(sphere.segmentCount, 3) + 1;
        return rings * rings;
    }
    std::int64_t operator()(const SceneGeometry::Cylinder& cylinder) const
    {
        // 48 radial segments give 4 × 49 = 196.
        return 4 * (std::max<std::int64_t>(cylinder.radialSegmentCount, 3) + 1);
    }
    std::int64_t operator()(const SceneGeometry::Cone& cone) const
    {
        return 4 * (std::max<std::int64_t>(cone.radialSegmentCount, 3) + 1);
    }
    std::int64_t operator()(const SceneGeometry::Pyramid&) const { return 16; }
    std::int64_t operator()(const SceneGeometry::Plane&) const { return 4; }
    std::int64_t operator()(const SceneGeometry::Custom&) const { return -1; }
};

bool isOpaqueAlphaBlended(const SceneMaterial& material)
{
    return material.transparency >= 0.98 && material.blendMode == SceneBlendMode::alpha;
}

} // namespace

std::int64_t TeskStaticChunkBatcherV1300::estimateGeometryVertices(const SceneGeometry& geometry)
{
    // Primitive shapes go to the visitor. A custom geometry takes its first vertex source's count
    // as given, which may be negative, or 24 when it has no vertex source.
    if (!std::holds_alternative<SceneGeometry::Custom>(geometry.shape)) {
        return std::visit(PrimitiveVertexEstimate(), geometry.shape);
    }
    if (const SceneGeometrySource* vertices = geometry.firstVertexSource()) {
        return vertices->vectorCount;
    }
    return 24;
}

std::int64_t TeskStaticChunkBatcherV1300::estimateVertexCount(const SceneNode& of)
{
    std::int64_t count = of.geometry ? estimateGeometryVertices(*of.geometry) : 0;
    for (const auto& child : of.childNodes()) {
        count = saturatingAdd(count, estimateVertexCount(*child));
    }
    return count;
}

void TeskStaticChunkBatcherV1300::collectDirectLeaves(const SceneNode& from,
                                                      const glm::mat4& parentTransform,
                                                      std::vector<Leaf>& into)
{
    const glm::mat4 world = parentTransform * from.simdTransform;
    if (from.geometry) {
        // Each leaf costs at least 4 vertices, so a zero or negative estimate still adds to the
        // bucket.
        into.push_back({from.geometry, world,
                        std::max<std::int64_t>(estimateGeometryVertices(*from.geometry), 4)});
    }
    for (const auto& child : from.childNodes()) {
        collectDirectLeaves(*child, world, into);
    }
}

StaticChunkBatch TeskStaticChunkBatcherV1300::batchStaticNodes(
    const std::vector<std::shared_ptr<SceneNode>>& nodes, std::int64_t maxVertsPerChunk,
    std::int64_t categoryBitMask, bool disableBackfaceDoubleSided)
{
    StaticChunkBatch batch;
    if (nodes.empty()) {
        return batch;
    }

    // The bucket is an identity-transform node whose children hold world transforms, so its
    // flattened clone places every part in world space.
    auto bucket = SceneNode::make();
    std::int64_t bucketVerts = 0;
    std::int64_t total = 0;

    const auto flushBucket = [&] {
        if (bucket->childNodes().empty()) {
            return;
        }
        // flattenedClone copies the materials, so changing isDoubleSided below touches only the
        // chunk's copies.
        auto chunk = bucket->flattenedClone();
        chunk->castsShadow = false;
        chunk->categoryBitMask = categoryBitMask;
        if (disableBackfaceDoubleSided && chunk->geometry) {
            for (SceneMaterial& material : chunk->geometry->materials) {
                if (isOpaqueAlphaBlended(material)) {
                    material.isDoubleSided = false;
                }
            }
        }
        batch.chunks.push_back(std::move(chunk));
        bucket = SceneNode::make();
        bucketVerts = 0;
    };

    for (const auto& node : nodes) {
        std::vector<Leaf> leaves;
        // A null node adds no leaves and a subtree without geometry adds zero vertices, yet both
        // still count in rawNodeCount.
        if (node) {
            collectDirectLeaves(*node, glm::mat4(1.0f), leaves);
        }
        std::int64_t sum = 0;
        for (const Leaf& leaf : leaves) {
            sum = saturatingAdd(sum, leaf.verts);
        }

        // Flushes only a non-empty bucket, so a node larger than maxVertsPerChunk still lands
        // whole, in a chunk of its own.
        if (bucketVerts >= 1 && saturatingAdd(bucketVerts, sum) > maxVertsPerChunk) {
            flushBucket();
        }
        for (const Leaf& leaf : leaves) {
            auto placed = SceneNode::make(leaf.geometry);
            placed->simdTransform = leaf.transform;
            bucket->addChildNode(placed);
        }
        bucketVerts = saturatingAdd(bucketVerts, sum);
        total = saturatingAdd(total, sum);
    }
    flushBucket();

    const auto rawNodeCount = static_cast<std::int64_t>(nodes.size());
    const auto chunkCount = static_cast<std::int64_t>(batch.chunks.size());
    batch.receipt.rawNodeCount = rawNodeCount;
    batch.receipt.batchedChunkCount = chunkCount;
    // Example: 25 nodes in 3 chunks give round(83.3) / 10 = 8.3; with no chunks the divisor is 1.
    batch.receipt.reductionFactor =
        std::round(10.0 * static_cast<double>(rawNodeCount) /
                   static_cast<double>(std::max<std::int64_t>(chunkCount, 1))) /
        10.0;
    // Halves the vertex total, so 2401 vertices report 1200 triangles.
    batch.receipt.totalTrianglesApprox = total / 2;
    return batch;
}
