/*
 * Builds and writes meshlet mesh files. makeLayout checks the vertices and triangles, groups
 * consecutive triangles into meshlets whose indices all fit in one local byte range, and stores
 * each corner as an offset from its meshlet's smallest index. encode turns a layout into the
 * magic, the header counts, the meshlet records, the vertices and the triangle blob, all
 * little-endian, and write saves those bytes with an atomic file write. Bad input throws
 * std::invalid_argument, so no partial layout or file is produced.
 */
#include "engine/render/vault/TwmsWriter.h"

#include "platform/core/LittleEndian.h"

#include "platform/core/AtomicFileWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using platform::littleEndian::appendFloat32;
using platform::littleEndian::appendUInt32;

// The header stores counts as 32-bit fields, so this is the largest count any of them may hold.
constexpr std::uint64_t largest32BitCount = std::numeric_limits<std::uint32_t>::max();

void requireCount(std::uint64_t count, const char* what)
{
    if (count == 0) {
        throw std::invalid_argument(std::string("a meshlet mesh needs at least one ") + what);
    }
    if (count > largest32BitCount) {
        throw std::invalid_argument(std::string("a meshlet mesh holds at most 2^32 - 1 ") + what +
                                    "s");
    }
}

// The meshlet under construction: the triangles from firstTriangle on, all within 256 vertices
// of the smallest index.
struct OpenMeshlet {
    // firstTriangle indexes the triangle list and is not a byte offset; smallestIndex becomes the
    // meshlet's vertexOffset.
    std::uint64_t firstTriangle = 0;
    std::uint32_t smallestIndex = 0;
    std::uint32_t largestIndex = 0;

    bool admits(const TwmsTriangle& triangle) const
    {
        // Tests the range after taking the triangle: a meshlet spanning 100 to 300 that takes
        // corners from 90 to 95 must then span 90 to 300.
        const std::uint32_t smallest = std::min(smallestIndex, *std::ranges::min_element(triangle));
        const std::uint32_t largest = std::max(largestIndex, *std::ranges::max_element(triangle));
        return largest - smallest <= TwmsFormat::largestLocalIndex;
    }
};

void appendMeshlet(std::vector<std::uint8_t>& bytes, const TwmsMeshletRecord& meshlet)
{
    appendUInt32(bytes, meshlet.vertexOffset);
    // This word is written as zero and the reader skips it; 16 zero bytes pad the end of the
    // record.
    appendUInt32(bytes, 0);
    appendUInt32(bytes, meshlet.triangleOffset);
    appendUInt32(bytes, meshlet.triangleCount);
    bytes.insert(bytes.end(), 16, 0);
}

void appendVertex(std::vector<std::uint8_t>& bytes, const TwmsVertex& vertex, TwmsVersion version)
{
    for (const float value :
         {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x, vertex.normal.y,
          vertex.normal.z, vertex.uv.x, vertex.uv.y}) {
        appendFloat32(bytes, value);
    }
    // Version 1 ends after the UV; version 2 adds the colour and the material float as given.
    if (version == TwmsVersion::version2) {
        for (const float value :
             {vertex.color.r, vertex.color.g, vertex.color.b, vertex.packedMaterial}) {
            appendFloat32(bytes, value);
        }
    }
}

} // namespace

TwmsLayout TwmsWriter::makeLayout(TwmsVersion version, std::vector<TwmsVertex> vertices,
                                  std::span<const TwmsTriangle> triangles)
{
    requireCount(vertices.size(), "vertex");
    requireCount(triangles.size(), "triangle");
    // This keeps the blob's byte count within the 32-bit header field as well.
    requireCount(TwmsFormat::triangleBytes * triangles.size(), "triangle blob byte");

    TwmsLayout layout;
    layout.version = version;
    layout.triangleBlob.reserve(TwmsFormat::triangleBytes * triangles.size());

    OpenMeshlet open;
    // Records the open meshlet from its first triangle up to, but not including, endTriangle.
    const auto closeMeshlet = [&](std::uint64_t endTriangle) {
        layout.meshlets.push_back(TwmsMeshletRecord{
            .vertexOffset = open.smallestIndex,
            .triangleOffset =
                static_cast<std::uint32_t>(TwmsFormat::triangleBytes * open.firstTriangle),
            .triangleCount = static_cast<std::uint32_t>(endTriangle - open.firstTriangle),
        });
    };

    for (std::uint64_t index = 0; index < triangles.size(); ++index) {
        const TwmsTriangle& triangle = triangles[index];
        for (const std::uint32_t vertex : triangle) {
            if (vertex >= vertices.size()) {
                throw std::invalid_argument("triangle " + std::to_string(index) + " uses vertex " +
                                            std::to_string(vertex) + " of a mesh with " +
                                            std::to_string(vertices.size()) + " vertices");
            }
        }
        const std::uint32_t smallest = *std::ranges::min_element(triangle);
        const std::uint32_t largest = *std::ranges::max_element(triangle);
        // A single triangle wider than one meshlet's local range could never be stored, so it is
        // refused.
        if (largest - smallest > TwmsFormat::largestLocalIndex) {
            throw std::invalid_argument("triangle " + std::to_string(index) +
                                        " spans more than 256 vertices");
        }
        // Triangles are grouped greedily in the order given: a meshlet closes at the first
        // triangle that would stretch it too far, and triangles are never reordered.
        if (index == 0) {
            open = OpenMeshlet{0, smallest, largest};
        } else if (open.admits(triangle)) {
            open.smallestIndex = std::min(open.smallestIndex, smallest);
            open.largestIndex = std::max(open.largestIndex, largest);
        } else {
            closeMeshlet(index);
            open = OpenMeshlet{index, smallest, largest};
        }
    }
    // There is always an open meshlet left to close here, since an empty triangle list was
    // refused.
    closeMeshlet(triangles.size());

    // The local indices are known once each meshlet's smallest index is.
    for (const TwmsMeshletRecord& meshlet : layout.meshlets) {
        // triangleOffset is in bytes, so dividing by triangleBytes gives back the meshlet's first
        // triangle.
        const std::uint64_t first = meshlet.triangleOffset / TwmsFormat::triangleBytes;
        for (std::uint64_t index = first; index < first + meshlet.triangleCount; ++index) {
            for (const std::uint32_t vertex : triangles[index]) {
                // The checks above keep each corner within largestLocalIndex of its meshlet's
                // vertexOffset.
                layout.triangleBlob.push_back(
                    static_cast<std::uint8_t>(vertex - meshlet.vertexOffset));
            }
        }
    }
    layout.vertices = std::move(vertices);
    return layout;
}

std::vector<std::uint8_t> TwmsWriter::encode(const TwmsLayout& layout)
{
    const auto version = static_cast<std::uint32_t>(layout.version);
    if (TwmsFormat::vertexStride(version) == 0) {
        throw std::invalid_argument("a meshlet mesh is version 1 or 2");
    }
    // encode checks the counts itself, so an empty or oversized layout is refused whatever built
    // it.
    requireCount(layout.meshlets.size(), "meshlet");
    requireCount(layout.vertices.size(), "vertex");
    requireCount(layout.triangleBlob.size(), "triangle blob byte");

    std::vector<std::uint8_t> bytes(TwmsFormat::magic.begin(), TwmsFormat::magic.end());
    // Reserving the whole file size at the start lets the appends below run without reallocating.
    bytes.reserve(TwmsFormat::fileBytes(version, layout.meshlets.size(), layout.vertices.size(),
                                        layout.triangleBlob.size()));
    appendUInt32(bytes, version);
    appendUInt32(bytes, static_cast<std::uint32_t>(layout.meshlets.size()));
    appendUInt32(bytes, static_cast<std::uint32_t>(layout.vertices.size()));
    appendUInt32(bytes, static_cast<std::uint32_t>(layout.triangleBlob.size()));
    for (const TwmsMeshletRecord& meshlet : layout.meshlets) {
        appendMeshlet(bytes, meshlet);
    }
    for (const TwmsVertex& vertex : layout.vertices) {
        appendVertex(bytes, vertex, layout.version);
    }
    bytes.insert(bytes.end(), layout.triangleBlob.begin(), layout.triangleBlob.end());
    return bytes;
}

void TwmsWriter::write(const std::filesystem::path& file, const TwmsLayout& layout)
{
    // The file is encoded in memory first, so an invalid layout throws before anything is written.
    const std::vector<std::uint8_t> bytes = encode(layout);
    platform::writeFileAtomically(file, std::as_bytes(std::span(bytes)));
}
