/*
 * Decodes a meshlet mesh into GPU vertices, one flat list of triangle indices and bounds. decode
 * reads and checks the header, reads the meshlet records and vertices at offsets that follow from
 * the header's counts, measures the bounds and may move the mesh to stand on the ground. It then
 * turns each meshlet's one-byte local indices into global ones. A bad header, a packed material
 * that is not a usable number, too many indices or no triangle at all make the whole decode return
 * none; a triangle that runs past the blob or names a missing vertex is dropped on its own.
 */
#include "engine/render/vault/TwmsReader.h"

#include "platform/core/LittleEndian.h"
#include "MeshletSlice.h"

#include "engine/render/vault/TwmsFormat.h"
#include "engine/render/vault/TwmsPackedMaterial.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using platform::littleEndian::readFloat32;
using platform::littleEndian::readUInt32;

// What a version-1 vertex, which has no colour or material, is drawn with.
constexpr glm::vec3 version1Color{0.86f, 0.83f, 0.78f};
constexpr float version1Roughness = 0.42f;
constexpr float version1Metallic = 0.12f;

// The counts as stored; the sections follow in a fixed order: header, meshlet records, vertices
// and then the triangle blob.
struct Header {
    std::uint32_t version = 0;
    std::uint32_t meshletCount = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleBlobBytes = 0;

    // readHeader refuses a stride of zero, which the writer also treats as a version it does not
    // know.
    std::uint64_t vertexStride() const { return TwmsFormat::vertexStride(version); }
    std::uint64_t meshletsOffset() const { return TwmsFormat::headerBytes; }
    std::uint64_t verticesOffset() const
    {
        return meshletsOffset() + TwmsFormat::meshletRecordBytes * meshletCount;
    }
    std::uint64_t triangleBlobOffset() const
    {
        return verticesOffset() + vertexStride() * vertexCount;
    }
};

// Starts inverted, so the first value read on each axis sets both ends of that axis.
struct Bounds {
    glm::vec3 minimum{std::numeric_limits<float>::max()};
    glm::vec3 maximum{-std::numeric_limits<float>::max()};
};

std::optional<Header> readHeader(std::span<const std::uint8_t> data)
{
    // The data must hold at least a whole header and begin with the format's magic bytes.
    if (data.size() < TwmsFormat::headerBytes ||
        !std::equal(TwmsFormat::magic.begin(), TwmsFormat::magic.end(), data.begin())) {
        return std::nullopt;
    }
    const Header header{
        .version = readUInt32(data, 4),
        .meshletCount = readUInt32(data, 8),
        .vertexCount = readUInt32(data, 12),
        .triangleBlobBytes = readUInt32(data, 16),
    };
    // Zero counts are refused, so every later section has at least one item.
    if (header.vertexStride() == 0 || header.meshletCount == 0 || header.vertexCount == 0 ||
        header.triangleBlobBytes == 0) {
        return std::nullopt;
    }
    // 32-bit counts keep the announced length far inside 64 bits.
    const std::uint64_t announced = TwmsFormat::fileBytes(
        header.version, header.meshletCount, header.vertexCount, header.triangleBlobBytes);
    // Once the whole announced length is present, every offset derived from the header lies inside
    // data, so the readers below need no bounds checks; any bytes after it are ignored.
    if (data.size() < announced) {
        return std::nullopt;
    }
    return header;
}

std::vector<MeshletSlice> readMeshletSlices(std::span<const std::uint8_t> data,
                                            const Header& header)
{
    // Only the vertex offset at 0, the triangle byte offset at 8 and the count at 12 are used; the
    // word at 4 and the padding after 12 are skipped.
    std::vector<MeshletSlice> slices(header.meshletCount);
    std::uint64_t record = header.meshletsOffset();
    for (MeshletSlice& slice : slices) {
        slice.vOff = readUInt32(data, record);
        slice.iOff = readUInt32(data, record + 8);
        slice.triCount = readUInt32(data, record + 12);
        record += TwmsFormat::meshletRecordBytes;
    }
    return slices;
}

glm::vec3 readVector3(std::span<const std::uint8_t> data, std::uint64_t offset)
{
    return {readFloat32(data, offset), readFloat32(data, offset + 4),
            readFloat32(data, offset + 8)};
}

// None when a packed material has no integer value.
std::optional<std::vector<VollaryGPUVertex>> readVertices(std::span<const std::uint8_t> data,
                                                          const Header& header)
{
    std::vector<VollaryGPUVertex> vertices;
    vertices.reserve(header.vertexCount);
    std::uint64_t record = header.verticesOffset();
    for (std::uint32_t index = 0; index < header.vertexCount; ++index) {
        const glm::vec3 position = readVector3(data, record);
        const glm::vec3 normal = readVector3(data, record + 12);
        const glm::vec2 uv{readFloat32(data, record + 24), readFloat32(data, record + 28)};
        // Version 1 ends after the UV, so it gets fixed colour and material values; version 2 adds
        // a colour at 32 and a packed material at 44.
        if (header.version == 1) {
            vertices.emplace_back(position, normal, uv, version1Color, version1Roughness,
                                  version1Metallic, 0.0f);
        } else {
            const auto material = unpackTwmsMaterial(readFloat32(data, record + 44));
            // A single bad material fails the whole mesh, not just that vertex.
            if (!material) {
                return std::nullopt;
            }
            vertices.emplace_back(position, normal, uv, readVector3(data, record + 32),
                                  material->roughness, material->metallic, material->emissive);
        }
        record += header.vertexStride();
    }
    return vertices;
}

Bounds measureBounds(const std::vector<VollaryGPUVertex>& vertices)
{
    Bounds bounds;
    for (const VollaryGPUVertex& vertex : vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            const float value = vertex.posAndPad[axis];
            // NaN coordinates are left out of the bounds.
            if (std::isnan(value)) {
                continue;
            }
            bounds.minimum[axis] = std::min(bounds.minimum[axis], value);
            bounds.maximum[axis] = std::max(bounds.maximum[axis], value);
        }
    }
    return bounds;
}

// Centres the mesh over the origin in X and Z and stands it on Y = 0.
void standOnGround(std::vector<VollaryGPUVertex>& vertices, Bounds& bounds)
{
    // Example: X from -2 to 4, Y from 1 to 5 and Z from 0 to 2 give a shift of (1, 1, 1), which
    // leaves X from -3 to 3, Y from 0 to 4 and Z from -1 to 1.
    const glm::vec3 shift{(bounds.minimum.x + bounds.maximum.x) / 2, bounds.minimum.y,
                          (bounds.minimum.z + bounds.maximum.z) / 2};
    for (VollaryGPUVertex& vertex : vertices) {
        vertex.posAndPad.x -= shift.x;
        vertex.posAndPad.y -= shift.y;
        vertex.posAndPad.z -= shift.z;
    }
    // The bounds are shifted along with the vertices, so no second measuring pass is needed.
    bounds.minimum -= shift;
    bounds.maximum -= shift;
}

// The triangles of a meshlet that lie wholly inside the blob: the ones after them are dropped,
// so a huge announced count costs nothing.
std::uint64_t trianglesInsideBlob(const MeshletSlice& slice, std::uint64_t blobBytes)
{
    const auto offset = static_cast<std::uint64_t>(slice.iOff);
    if (offset >= blobBytes) {
        return 0;
    }
    // Example at three bytes per triangle: a 100-byte blob, offset 94 and a count of 5 keep min(5,
    // 6 / 3) = 2 triangles.
    return std::min(static_cast<std::uint64_t>(slice.triCount),
                    (blobBytes - offset) / TwmsFormat::triangleBytes);
}

// None when the triangles inside the blob would give more indices than the cap.
std::optional<std::vector<std::uint32_t>> expandIndices(std::span<const std::uint8_t> blob,
                                                        const std::vector<MeshletSlice>& slices,
                                                        std::uint64_t vertexCount)
{
    // A first pass adds up what the kept triangles could give, so an oversized mesh is refused
    // before anything is allocated; the reserve below is then exact or an upper bound.
    std::uint64_t candidateIndices = 0;
    for (const MeshletSlice& slice : slices) {
        candidateIndices += TwmsFormat::triangleBytes * trianglesInsideBlob(slice, blob.size());
        if (candidateIndices > TwmsReader::maximumIndexCount) {
            return std::nullopt;
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(candidateIndices);
    for (const MeshletSlice& slice : slices) {
        const std::uint64_t count = trianglesInsideBlob(slice, blob.size());
        std::uint64_t at = static_cast<std::uint64_t>(slice.iOff);
        for (std::uint64_t triangle = 0; triangle < count; ++triangle) {
            // 64-bit sums: an offset near 2^32 must not wrap onto a valid vertex.
            const std::uint64_t first = std::uint64_t{slice.vOff} + blob[at];
            const std::uint64_t second = std::uint64_t{slice.vOff} + blob[at + 1];
            const std::uint64_t third = std::uint64_t{slice.vOff} + blob[at + 2];
            // A triangle with any corner past the last vertex is dropped whole, so the list stays
            // a multiple of three.
            if (first < vertexCount && second < vertexCount && third < vertexCount) {
                indices.push_back(static_cast<std::uint32_t>(first));
                indices.push_back(static_cast<std::uint32_t>(second));
                indices.push_back(static_cast<std::uint32_t>(third));
            }
            at += TwmsFormat::triangleBytes;
        }
    }
    return indices;
}

} // namespace

// Each step needs the one before it: the header gives every offset, the vertices give the bounds,
// and the bounds give the shift.
std::optional<TwmsDecodedMesh> TwmsReader::decode(std::span<const std::uint8_t> data,
                                                  TwmsPlacement placement)
{
    const std::optional<Header> header = readHeader(data);
    if (!header) {
        return std::nullopt;
    }
    const std::vector<MeshletSlice> slices = readMeshletSlices(data, *header);
    std::optional<std::vector<VollaryGPUVertex>> vertices = readVertices(data, *header);
    if (!vertices) {
        return std::nullopt;
    }

    Bounds bounds = measureBounds(*vertices);
    const bool groundNormalize = placement == TwmsPlacement::groundNormalized;
    // When the lowest Y is infinite the move is skipped, since subtracting it would turn every Y
    // into NaN or infinity.
    if (groundNormalize && std::isfinite(bounds.minimum.y)) {
        standOnGround(*vertices, bounds);
    }

    // This range was checked against data by readHeader's length check.
    const auto blob = data.subspan(header->triangleBlobOffset(), header->triangleBlobBytes);
    std::optional<std::vector<std::uint32_t>> indices =
        expandIndices(blob, slices, header->vertexCount);
    // A mesh left with no triangle after the drops counts as undecodable.
    if (!indices || indices->empty()) {
        return std::nullopt;
    }

    // centeredOrigin is true only when grounding was not asked for; a skipped move still reports
    // false.
    return TwmsDecodedMesh{
        .twmsVersion = header->version,
        .meshletCount = header->meshletCount,
        .vertexCount = header->vertexCount,
        .vertices = std::move(*vertices),
        .indices = std::move(*indices),
        .minBounds = bounds.minimum,
        .maxBounds = bounds.maximum,
        .centeredOrigin = !groundNormalize,
    };
}
