/*
 * Tests the static chunk batcher. estimateGeometryVertices gives a vertex estimate per geometry
 * kind, and estimateVertexCount sums a subtree. batchStaticNodes packs whole input nodes, in
 * order, into flattened chunk nodes under a vertex limit. Each batch carries a receipt of raw node
 * count, chunk count, reduction factor rounded to one decimal, and approximate triangles at half
 * the vertex total.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskStaticChunkBatcherV1300.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <limits>

using Batcher = TeskStaticChunkBatcherV1300;

namespace {

// A custom geometry whose only source is a vertex source of the given count.
std::shared_ptr<SceneGeometry> custom(std::int64_t vertexCount)
{
    auto geometry = std::make_shared<SceneGeometry>();
    geometry->sources.push_back({SceneGeometrySemantic::vertex, vertexCount});
    return geometry;
}

// Each box estimates to 24 vertices, and the boxes are spaced one unit apart along x.
std::vector<std::shared_ptr<SceneNode>> boxes(int count)
{
    std::vector<std::shared_ptr<SceneNode>> nodes;
    for (int index = 0; index < count; ++index) {
        nodes.push_back(SceneNode::make(std::make_shared<SceneGeometry>(SceneGeometry::Box{})));
        nodes.back()->simdTransform =
            glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(index), 0.0f, 0.0f));
    }
    return nodes;
}

std::vector<std::size_t> partsPerChunk(const StaticChunkBatch& batch)
{
    std::vector<std::size_t> counts;
    for (const auto& chunk : batch.chunks) {
        counts.push_back(chunk->geometry ? chunk->geometry->parts.size() : 0);
    }
    return counts;
}

} // namespace

TEST(TeskStaticChunkBatcherV1300, EstimatesVerticesByGeometryKind)
{
    auto normalsFirst = std::make_shared<SceneGeometry>();
    // Only the first vertex source counts; the normal source before it and the later vertex source
    // are ignored.
    normalsFirst->sources = {{SceneGeometrySemantic::normal, 999},
                             {SceneGeometrySemantic::vertex, 300},
                             {SceneGeometrySemantic::vertex, 7}};
    struct Case {
        const char* name;
        SceneGeometry geometry;
        std::int64_t vertices;
    };
    // A chamfer of 1e-4 adds nothing, while 0.1 adds 48 per chamfer segment, giving 24 + 240 =
    // 264. The sphere rows fit (segments + 1) squared and the cylinder and cone rows fit 4 ×
    // (segments + 1), with fewer than 3 segments counted as 3. INT32_MAX segments give 2^31
    // squared, or 2^62, which still fits in int64.
    const Case cases[] = {
        {"box", SceneGeometry(SceneGeometry::Box{1, 1, 1, 0.0f, 5}), 24},
        {"box with a hairline chamfer", SceneGeometry(SceneGeometry::Box{1, 1, 1, 1e-4f, 5}), 24},
        {"chamfered box", SceneGeometry(SceneGeometry::Box{1, 1, 1, 0.1f, 5}), 24 + 48 * 5},
        {"sphere of 48 segments", SceneGeometry(SceneGeometry::Sphere{1.0f, 48}), 2401},
        {"sphere of 1 segment", SceneGeometry(SceneGeometry::Sphere{1.0f, 1}), 16},
        {"cylinder of 48 segments", SceneGeometry(SceneGeometry::Cylinder{1, 1, 48}), 196},
        {"cone of 2 segments", SceneGeometry(SceneGeometry::Cone{0, 1, 1, 2}), 16},
        {"pyramid", SceneGeometry(SceneGeometry::Pyramid{}), 16},
        {"plane", SceneGeometry(SceneGeometry::Plane{}), 4},
        {"custom: its first vertex source", *normalsFirst, 300},
        {"custom without sources", SceneGeometry(), 24},
        {"sphere of the most segments", SceneGeometry(SceneGeometry::Sphere{1.0f, INT32_MAX}),
         std::int64_t{1} << 62},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Batcher::estimateGeometryVertices(testCase.geometry), testCase.vertices)
            << testCase.name;
    }

    const auto root = SceneNode::make(std::make_shared<SceneGeometry>(SceneGeometry::Plane{}));
    const auto group = SceneNode::make();
    group->addChildNode(SceneNode::make(custom(100)));
    group->addChildNode(SceneNode::make(custom(1)));
    root->addChildNode(group);
    // The plane's 4 plus the custom leaves' 100 and 1 sum to 105; unlike batching, the 1-vertex
    // leaf is not raised to 4.
    EXPECT_EQ(Batcher::estimateVertexCount(*root), 4 + 100 + 1)
        << "the whole subtree, without the leaf minimum";
}

TEST(TeskStaticChunkBatcherV1300, FillsChunksUpToTheVertexLimit)
{
    // The arguments are the nodes, the vertex limit, the category mask and the one-sided flag.
    // Four boxes use 96 of 100 vertices and a fifth would reach 120, giving chunks of 4, 4 and 2.
    // Ten nodes over 3 chunks rounds to 3.3, and 240 vertices give 120 triangles.
    const auto batch = Batcher::batchStaticNodes(boxes(10), 100, 2, false);
    EXPECT_EQ(partsPerChunk(batch), (std::vector<std::size_t>{4, 4, 2}));
    EXPECT_EQ(batch.receipt, (TeskDrawCallAuditReceiptV1300{10, 3, 3.3, 120}));

    const auto exact = Batcher::batchStaticNodes(boxes(8), 96, 2, false);
    EXPECT_EQ(partsPerChunk(exact), (std::vector<std::size_t>{4, 4})) << "the limit is inclusive";
    EXPECT_EQ(exact.receipt.reductionFactor, 4.0);

    const auto oneBoxEach = Batcher::batchStaticNodes(boxes(2), 24, 2, false);
    EXPECT_EQ(oneBoxEach.receipt.reductionFactor, 1.0);
    // A limit of 48 fits two boxes, so 5 boxes make chunks of 2, 2 and 1.
    EXPECT_EQ(Batcher::batchStaticNodes(boxes(5), 48, 2, false).receipt.reductionFactor, 1.7)
        << "5 / 3 rounds to 1.7";
}

TEST(TeskStaticChunkBatcherV1300, NeverSplitsANode)
{
    // The group carries no geometry; its 50 leaves of 100 vertices total 5000, far past the limit.
    const auto big = SceneNode::make();
    for (int index = 0; index < 50; ++index) {
        big->addChildNode(SceneNode::make(custom(100)));
    }
    // An oversized node gets a chunk of its own rather than being split, and its 5000 vertices
    // give 2500 triangles.
    const auto alone = Batcher::batchStaticNodes({big}, 100, 1, false);
    EXPECT_EQ(partsPerChunk(alone), (std::vector<std::size_t>{50}));
    EXPECT_EQ(alone.receipt, (TeskDrawCallAuditReceiptV1300{1, 1, 1.0, 2500}));

    auto mixed = boxes(1);
    mixed.push_back(big);
    mixed.push_back(boxes(1)[0]);
    // The first box fills a chunk alone, the big node cannot join it, and the last box cannot join
    // the already oversized chunk.
    EXPECT_EQ(partsPerChunk(Batcher::batchStaticNodes(mixed, 100, 1, false)),
              (std::vector<std::size_t>{1, 50, 1}));
}

TEST(TeskStaticChunkBatcherV1300, PlacesLeavesByTheirWorldTransformAndSharesGeometry)
{
    const auto sphere = std::make_shared<SceneGeometry>(SceneGeometry::Sphere{0.5f, 8});
    const auto parent = SceneNode::make(sphere);
    parent->simdTransform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 5.0f));
    const auto child = SceneNode::make(sphere);
    child->simdTransform = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    parent->addChildNode(child);

    // Mask 8 is applied to the chunk, which has an identity transform, shadows off, and the
    // leaves' world transforms baked into its parts. Two spheres of 8 segments at 81 vertices each
    // give 81 triangles.
    const auto batch = Batcher::batchStaticNodes({parent}, 10'000, 8, false);
    ASSERT_EQ(batch.chunks.size(), 1u);
    const auto& chunk = batch.chunks[0];
    EXPECT_FALSE(chunk->castsShadow);
    EXPECT_EQ(chunk->categoryBitMask, 8);
    EXPECT_EQ(chunk->simdTransform, glm::mat4(1.0f));
    EXPECT_TRUE(chunk->childNodes().empty());
    ASSERT_EQ(chunk->geometry->parts.size(), 2u);
    EXPECT_EQ(chunk->geometry->parts[0].geometry, sphere);
    EXPECT_EQ(chunk->geometry->parts[0].transform, parent->simdTransform);
    EXPECT_EQ(chunk->geometry->parts[1].geometry, sphere);
    EXPECT_EQ(chunk->geometry->parts[1].transform, parent->simdTransform * child->simdTransform);
    EXPECT_EQ(batch.receipt.totalTrianglesApprox, 81);
    EXPECT_EQ(parent->childNodes().size(), 1u) << "the input nodes are not consumed";
}

TEST(TeskStaticChunkBatcherV1300, MakesOpaqueChunkMaterialsOneSidedOnRequest)
{
    // The first value separates the materials made one-sided (1.0 and 0.98) from the one kept
    // double-sided (0.97). The additive material stays double-sided even at 1.0.
    const std::vector<SceneMaterial> materials{
        {1.0, SceneBlendMode::alpha, true},
        {0.98, SceneBlendMode::alpha, true},
        {0.97, SceneBlendMode::alpha, true},
        {1.0, SceneBlendMode::add, true},
    };
    const auto node =
        SceneNode::make(std::make_shared<SceneGeometry>(SceneGeometry::Box{}, materials));

    const auto kept = Batcher::batchStaticNodes({node}, 100, 1, false);
    EXPECT_EQ(kept.chunks[0]->geometry->materials, materials);

    const auto oneSided = Batcher::batchStaticNodes({node}, 100, 1, true);
    const auto& changed = oneSided.chunks[0]->geometry->materials;
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_FALSE(changed[0].isDoubleSided);
    EXPECT_FALSE(changed[1].isDoubleSided);
    EXPECT_TRUE(changed[2].isDoubleSided) << "translucent";
    EXPECT_TRUE(changed[3].isDoubleSided) << "additive";
    EXPECT_EQ(node->geometry->materials, materials) << "the source materials are untouched";
}

TEST(TeskStaticChunkBatcherV1300, CountsNodesWithoutGeometryButMakesNoChunkOfThem)
{
    // With no nodes and no chunks, the factor is reported as 1.0.
    const auto empty = Batcher::batchStaticNodes({}, 100, 1, false);
    EXPECT_TRUE(empty.chunks.empty());
    EXPECT_EQ(empty.receipt, (TeskDrawCallAuditReceiptV1300{0, 0, 1.0, 0}));

    // A geometry-less node and a null pointer both count as raw nodes yet produce no chunk; the
    // factor reads 2.0, as if divided by one chunk.
    const auto bare = Batcher::batchStaticNodes({SceneNode::make(), nullptr}, 100, 1, false);
    EXPECT_TRUE(bare.chunks.empty());
    EXPECT_EQ(bare.receipt, (TeskDrawCallAuditReceiptV1300{2, 0, 2.0, 0}));

    // A tiny leaf weighs at least 4 vertices.
    const auto tiny = Batcher::batchStaticNodes({SceneNode::make(custom(1))}, 100, 1, false);
    // custom(1) counts as 4 vertices, hence 2 triangles.
    EXPECT_EQ(tiny.receipt.totalTrianglesApprox, 2);
}

TEST(TeskStaticChunkBatcherV1300, SaturatesHugeVertexCounts)
{
    // Each leaf alone exceeds the limit, so each gets its own chunk. The vertex sum is held at the
    // int64 maximum, giving half of it in triangles.
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const auto batch = Batcher::batchStaticNodes(
        {SceneNode::make(custom(largest)), SceneNode::make(custom(largest))}, largest - 1, 1,
        false);
    EXPECT_EQ(batch.chunks.size(), 2u);
    EXPECT_EQ(batch.receipt.totalTrianglesApprox, largest / 2);
}
