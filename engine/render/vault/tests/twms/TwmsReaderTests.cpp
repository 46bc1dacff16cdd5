/*
 * Decodes meshlet mesh files into GPU vertices and one flat index list, using files built by the
 * writer and patched where a case needs a file it would refuse. A file is rejected for a short or
 * wrong header, an unknown version, a zero count or too little data. A triangle is dropped on its
 * own when it reaches past the blob or names a vertex at or beyond the vertex count, and a file
 * left with no triangle is rejected. Meshlets expand in file order with their vertex offsets
 * added, and the placement decides whether positions are moved onto the ground.
 */
#include "TwmsTestFiles.h"

#include "engine/render/vault/TwmsFormat.h"
#include "engine/render/vault/TwmsReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace twms_test;

namespace {

// Leaves positions where the file put them, as the grounding case below shows.
std::optional<TwmsDecodedMesh> decodeAuthored(const Bytes& bytes)
{
    return TwmsReader::decode(bytes, TwmsPlacement::authoredOrigin);
}

// A version-2 file of vertexCount vertices, vertex k at (k, 0, 0), with hand-made meshlets
// and blob.
Bytes handMadeFile(std::vector<TwmsMeshletRecord> meshlets, Bytes blob,
                   std::uint32_t vertexCount = 4)
{
    TwmsLayout layout;
    layout.version = TwmsVersion::version2;
    layout.meshlets = std::move(meshlets);
    // Vertex k sits at x = k, so an index can be read back as a position. The default packed
    // material 0 unpacks, so no vertex makes the file fail.
    for (std::uint32_t index = 0; index < vertexCount; ++index) {
        layout.vertices.push_back(vertexAt({static_cast<float>(index), 0, 0}));
    }
    layout.triangleBlob = std::move(blob);
    return TwmsWriter::encode(layout);
}

// Gives an empty list when decoding fails, so any comparison against a non-empty list also catches
// a rejection.
std::vector<std::uint32_t> indicesOf(const Bytes& bytes)
{
    const auto mesh = decodeAuthored(bytes);
    return mesh ? mesh->indices : std::vector<std::uint32_t>{};
}

} // namespace

TEST(TwmsReader, RejectsMalformedHeadersAndShortFiles)
{
    const Bytes box = boxFile(TwmsVersion::version2);
    ASSERT_TRUE(decodeAuthored(box).has_value());

    const auto withField = [](Bytes bytes, std::uint64_t offset, std::uint32_t value) {
        setUInt32(bytes, offset, value);
        return bytes;
    };
    const auto cutTo = [](Bytes bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    Bytes otherMagic = box;
    otherMagic[3] = 'T';
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The header is 20 bytes, so 19 cannot hold it. Only versions 1 and 2 decode, and each header
    // count must be non-zero.
    const Case cases[] = {
        {"19 bytes", cutTo(box, 19)},
        {"empty", {}},
        {"fourth magic byte", otherMagic},
        {"version 3", withField(box, versionOffset, 3)},
        {"version 0", withField(box, versionOffset, 0)},
        {"no meshlet", withField(box, meshletCountOffset, 0)},
        {"no vertex", withField(box, vertexCountOffset, 0)},
        {"empty blob", withField(box, triangleBlobBytesOffset, 0)},
        {"one byte short", cutTo(box, box.size() - 1)},
        {"counts beyond the data", withField(box, vertexCountOffset, 0xFFFF'FFFF)},
        // Read with the larger stride, the records run past the end.
        {"version 2 of a version-1 file",
         withField(boxFile(TwmsVersion::version1), versionOffset, 2)},
    };
    for (const Case& entry : cases) {
        EXPECT_FALSE(decodeAuthored(entry.bytes).has_value()) << entry.name;
    }
}

TEST(TwmsReader, DecodesAFileOfExactlyTheAnnouncedLengthAndIgnoresTrailingBytes)
{
    for (const TwmsVersion version : {TwmsVersion::version1, TwmsVersion::version2}) {
        // The box has one meshlet, eight vertices and twelve triangles, hence 36 blob bytes.
        Bytes bytes = boxFile(version);
        ASSERT_EQ(bytes.size(),
                  TwmsFormat::fileBytes(static_cast<std::uint32_t>(version), 1, 8, 36));
        const auto exact = decodeAuthored(bytes);
        ASSERT_TRUE(exact.has_value());
        EXPECT_EQ(exact->twmsVersion, static_cast<std::uint32_t>(version));
        EXPECT_EQ(exact->meshletCount, 1);
        EXPECT_EQ(exact->vertexCount, 8);
        EXPECT_EQ(exact->indices.size(), 36u);

        bytes.insert(bytes.end(), {0, 1, 2, 'T', 'W', 'M', 'S'});
        const auto padded = decodeAuthored(bytes);
        ASSERT_TRUE(padded.has_value());
        EXPECT_EQ(padded->indices, exact->indices);
        EXPECT_EQ(padded->vertices, exact->vertices);
    }
}

// In the second case the first meshlet reads bytes 2, 1, 0 and adds its vertex offset 1, giving 3,
// 2, 1. The meshlet at triangle offset 6 starts exactly at the end of the six-byte blob and yields
// nothing.
TEST(TwmsReader, DropsTrianglesReachingPastTheBlobAndKeepsTheRest)
{
    // The second triangle's third byte would be the first byte after the blob, which exists
    // here (trailing bytes) but is not the blob's.
    Bytes bytes = handMadeFile({{.vertexOffset = 0, .triangleOffset = 0, .triangleCount = 3}},
                               {0, 1, 2, 1, 2});
    // This trailing 3 is byte 5 of the file data. The second triangle needs bytes 3 to 5, so it is
    // dropped, and the third starts past the blob.
    bytes.push_back(3);
    EXPECT_EQ(indicesOf(bytes), (std::vector<std::uint32_t>{0, 1, 2}));

    // A meshlet starting inside the blob, another starting past it.
    EXPECT_EQ(indicesOf(handMadeFile({{.vertexOffset = 1, .triangleOffset = 3, .triangleCount = 1},
                                      {.vertexOffset = 0, .triangleOffset = 6, .triangleCount = 1}},
                                     {0, 0, 0, 2, 1, 0})),
              (std::vector<std::uint32_t>{3, 2, 1}));
}

// Each file loses every triangle in a different way. In the first, the only triangle needs bytes 3
// to 5 of a five-byte blob. In the second, the meshlet announces zero triangles. In the third,
// vertex offset 4 lifts the indices to 4, 5, 6 over four vertices.
TEST(TwmsReader, RejectsAFileWhoseTrianglesAreAllDropped)
{
    EXPECT_FALSE(
        decodeAuthored(handMadeFile({{.vertexOffset = 0, .triangleOffset = 3, .triangleCount = 1}},
                                    {0, 1, 2, 0, 1}))
            .has_value());
    EXPECT_FALSE(
        decodeAuthored(
            handMadeFile({{.vertexOffset = 0, .triangleOffset = 0, .triangleCount = 0}}, {0, 1, 2}))
            .has_value());
    EXPECT_FALSE(
        decodeAuthored(
            handMadeFile({{.vertexOffset = 4, .triangleOffset = 0, .triangleCount = 1}}, {0, 1, 2}))
            .has_value());
}

// The first meshlet reads 0,1,1 and 1,0,0 from byte 3 and adds 2, giving 2,3,3 and 3,2,2. The
// second meshlet's 0,1,2 then follows, although its bytes come first in the blob.
TEST(TwmsReader, ExpandsMeshletsInFileOrderAddingTheirVertexOffsets)
{
    EXPECT_EQ(indicesOf(handMadeFile({{.vertexOffset = 2, .triangleOffset = 3, .triangleCount = 2},
                                      {.vertexOffset = 0, .triangleOffset = 0, .triangleCount = 1}},
                                     {0, 1, 2, 0, 1, 1, 1, 0, 0}, 4)),
              (std::vector<std::uint32_t>{2, 3, 3, 3, 2, 2, 0, 1, 2}));
}

// A triangle is dropped whole when any index fails. Here 0,1,2 plus 2 reaches 4 and goes, 1,0,1
// plus 2 gives the kept 3,2,3, and the last meshlet's byte 255 is far beyond four vertices.
TEST(TwmsReader, DropsTrianglesWhoseIndicesAreNotBelowTheVertexCount)
{
    const std::vector<TwmsMeshletRecord> meshlets = {
        // 2 + 2 = 4 is one past the last of four vertices.
        {.vertexOffset = 2, .triangleOffset = 0, .triangleCount = 2},
        // 2^32 - 1 + 1 wraps to 0 in 32 bits: it must not alias vertex 0.
        {.vertexOffset = 0xFFFF'FFFF, .triangleOffset = 6, .triangleCount = 1},
        {.vertexOffset = 0, .triangleOffset = 9, .triangleCount = 1},
    };
    const Bytes blob = {0, 1, 2, 1, 0, 1, 1, 1, 1, 255, 0, 1};
    EXPECT_EQ(indicesOf(handMadeFile(meshlets, blob)), (std::vector<std::uint32_t>{3, 2, 3}));
}

// The triangle loop stops at the end of the six-byte blob, so only the two triangles it holds come
// out.
TEST(TwmsReader, BoundsTriangleLoopsByTheBlob)
{
    // An announced count of 2^32 - 1 triangles over a blob of two.
    EXPECT_EQ(indicesOf(handMadeFile(
                  {{.vertexOffset = 0, .triangleOffset = 0, .triangleCount = 0xFFFF'FFFF}},
                  {0, 1, 2, 2, 1, 0})),
              (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
}

TEST(TwmsReader, RefusesFilesExpandingBeyondTheIndexCap)
{
    // Many small meshlets that all cover the same blob: just over the cap in total.
    constexpr std::uint32_t trianglesInBlob = 4096;
    // Each meshlet yields 3 * 4096 indices, so this many meshlets stay within maximumIndexCount
    // and one more passes it.
    constexpr std::uint64_t meshletsAtCap = TwmsReader::maximumIndexCount / (3 * trianglesInBlob);
    const Bytes blob(3 * trianglesInBlob, 0);
    const auto fileWith = [&](std::uint64_t meshletCount) {
        const std::vector<TwmsMeshletRecord> meshlets(
            meshletCount,
            {.vertexOffset = 0, .triangleOffset = 0, .triangleCount = trianglesInBlob});
        // One vertex is enough because every blob byte is zero, so every index is 0.
        return handMadeFile(meshlets, blob, 1);
    };
    EXPECT_FALSE(decodeAuthored(fileWith(meshletsAtCap + 1)).has_value());
    // Meshlets beyond the blob cost nothing towards the cap.
    Bytes pastTheBlob = fileWith(meshletsAtCap + 1);
    for (std::uint64_t meshlet = 1; meshlet <= meshletsAtCap; ++meshlet) {
        // Meshlet records are 32 bytes each after the header, with the triangle offset 8 bytes in.
        // Setting it to the blob's length moves every meshlet except the first past the blob.
        setUInt32(pastTheBlob, TwmsFormat::headerBytes + 32 * meshlet + 8, 3 * trianglesInBlob);
    }
    const auto mesh = decodeAuthored(pastTheBlob);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->indices.size(), 3u * trianglesInBlob);
}

TEST(TwmsReader, Version1TakesTheDefaultSurfaceAndKeepsNormalsAsRead)
{
    TwmsLayout layout = boxLayout(TwmsVersion::version1, {0, 0, 0}, {1, 1, 1});
    layout.vertices[5].normal = {0, 2, 0};
    layout.vertices[5].uv = {0.25f, 0.75f};
    const auto mesh = decodeAuthored(TwmsWriter::encode(layout));
    ASSERT_TRUE(mesh.has_value());
    // Corner 5 has bits 1 and 4 set, so its x and z take the maximum and its y the minimum: (1, 0,
    // 1).
    const VollaryGPUVertex& vertex = mesh->vertices[5];
    EXPECT_EQ(vertex.posAndPad, glm::vec4(1, 0, 1, 1));
    // Version 1 carries no colour or material, so the decoder supplies roughness 0.42, metallic
    // 0.12, this colour and no emission. The normal (0, 2, 0) is not rescaled.
    EXPECT_EQ(vertex.normAndPad, glm::vec4(0, 2, 0, 0));
    EXPECT_EQ(vertex.uvRoughMetal, glm::vec4(0.25f, 0.75f, 0.42f, 0.12f));
    EXPECT_EQ(vertex.colorAndEm, glm::vec4(0.86f, 0.83f, 0.78f, 0));
}

TEST(TwmsReader, Version2DecodesColourAndPackedMaterial)
{
    struct Case {
        float packed;
        float roughness;
        float metallic;
        float emissive;
    };
    const Case cases[] = {
        {501.2f, 5 / 15.0f, 1, 1},
        {255.0f, 1, 1, 0},
        {0.0f, 0.04f, 0, 0}, // roughness is kept at 0.04 or more
    };
    for (const Case& entry : cases) {
        TwmsLayout layout = boxLayout(TwmsVersion::version2, {0, 0, 0}, {1, 1, 1});
        layout.vertices[3].packedMaterial = entry.packed;
        layout.vertices[3].color = {0.1f, 0.2f, 0.3f};
        const auto mesh = decodeAuthored(TwmsWriter::encode(layout));
        ASSERT_TRUE(mesh.has_value()) << entry.packed;
        const VollaryGPUVertex& vertex = mesh->vertices[3];
        EXPECT_FLOAT_EQ(vertex.uvRoughMetal.z, entry.roughness) << entry.packed;
        EXPECT_FLOAT_EQ(vertex.uvRoughMetal.w, entry.metallic) << entry.packed;
        // The colour fills xyz and the emissive value fills w.
        EXPECT_EQ(vertex.colorAndEm, glm::vec4(0.1f, 0.2f, 0.3f, entry.emissive)) << entry.packed;
    }
}

TEST(TwmsReader, RejectsPackedMaterialsWithoutAnInteger)
{
    for (const float packed : {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 1e19f, -1e19f}) {
        // One vertex whose packed material has no 64-bit integer makes the whole file fail. 1e19
        // lies beyond 2^63.
        TwmsLayout layout = boxLayout(TwmsVersion::version2, {0, 0, 0}, {1, 1, 1});
        layout.vertices[6].packedMaterial = packed;
        EXPECT_FALSE(decodeAuthored(TwmsWriter::encode(layout)).has_value()) << packed;
    }
}

// Grounding shifts by the bounds. The x centre (2+4)/2 = 3 and the z centre 0 move to 0, and the
// lowest y, 1, moves to 0, giving bounds (-1,0,-1) to (1,2,1).
TEST(TwmsReader, GroundNormalisationCentresInXAndZAndStandsOnZero)
{
    const Bytes bytes = boxFile(TwmsVersion::version2, {2, 1, -1}, {4, 3, 1});
    const auto grounded = TwmsReader::decode(bytes, TwmsPlacement::groundNormalized);
    ASSERT_TRUE(grounded.has_value());
    // As the two decodes show, centeredOrigin is false after grounding and true for the authored
    // placement.
    EXPECT_FALSE(grounded->centeredOrigin);
    EXPECT_EQ(grounded->minBounds, glm::vec3(-1, 0, -1));
    EXPECT_EQ(grounded->maxBounds, glm::vec3(1, 2, 1));
    EXPECT_EQ(grounded->vertices[0].posAndPad, glm::vec4(-1, 0, -1, 1));
    EXPECT_EQ(grounded->vertices[7].posAndPad, glm::vec4(1, 2, 1, 1));

    const auto authored = TwmsReader::decode(bytes, TwmsPlacement::authoredOrigin);
    ASSERT_TRUE(authored.has_value());
    EXPECT_TRUE(authored->centeredOrigin);
    EXPECT_EQ(authored->minBounds, glm::vec3(2, 1, -1));
    EXPECT_EQ(authored->maxBounds, glm::vec3(4, 3, 1));
    EXPECT_EQ(authored->vertices[0].posAndPad, glm::vec4(2, 1, -1, 1));
    EXPECT_EQ(authored->indices, grounded->indices);
}

// Vertex 7 sits at (NaN, 10, 1). Its x is skipped, so x still spans 2..4 from the other corners,
// while its y of 10 raises the top to 10 - 1 = 9.
TEST(TwmsReader, BoundsSkipNaNComponentsAndAnInfiniteFloorIsNotNormalised)
{
    TwmsLayout layout = boxLayout(TwmsVersion::version2, {2, 1, -1}, {4, 3, 1});
    layout.vertices[7].position = {std::numeric_limits<float>::quiet_NaN(), 10, 1};
    const auto grounded =
        TwmsReader::decode(TwmsWriter::encode(layout), TwmsPlacement::groundNormalized);
    ASSERT_TRUE(grounded.has_value());
    EXPECT_EQ(grounded->minBounds, glm::vec3(-1, 0, -1));
    EXPECT_EQ(grounded->maxBounds, glm::vec3(1, 9, 1));

    // With a floor of minus infinity, grounding leaves every position where the file put it and
    // reports the infinite minimum.
    layout.vertices[7].position = {4, -std::numeric_limits<float>::infinity(), 1};
    const auto unmoved =
        TwmsReader::decode(TwmsWriter::encode(layout), TwmsPlacement::groundNormalized);
    ASSERT_TRUE(unmoved.has_value());
    EXPECT_EQ(unmoved->vertices[0].posAndPad, glm::vec4(2, 1, -1, 1));
    EXPECT_EQ(unmoved->minBounds.y, -std::numeric_limits<float>::infinity());
}
