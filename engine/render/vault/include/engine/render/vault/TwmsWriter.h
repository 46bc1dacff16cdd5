#pragma once

// Writing meshlet mesh files (versions 1 and 2), for the mesh authoring tool and the tests.
// makeLayout turns a plain triangle mesh into meshlets the reader expands back to exactly the
// given triangles; encode and write store a layout's records as they stand, so a hand-made
// layout can hold anything the format can express.

#include "engine/render/vault/TwmsFormat.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

struct TwmsVertex {
    glm::vec3 position{0};
    glm::vec3 normal{0, 1, 0};
    glm::vec2 uv{0};
    // Version 2 only: the linear base colour and the material (see packTwmsMaterial).
    glm::vec3 color{1};
    float packedMaterial = 0;
};

struct TwmsMeshletRecord {
    // Added to every local index of the meshlet's triangles.
    std::uint32_t vertexOffset = 0;
    // Byte offset of the meshlet's first triangle in the blob.
    std::uint32_t triangleOffset = 0;
    std::uint32_t triangleCount = 0;
};

struct TwmsLayout {
    TwmsVersion version = TwmsVersion::version2;
    std::vector<TwmsMeshletRecord> meshlets;
    std::vector<TwmsVertex> vertices;
    // Three local vertex indices per triangle.
    std::vector<std::uint8_t> triangleBlob;
};

// Three indices into a mesh's vertex list.
using TwmsTriangle = std::array<std::uint32_t, 3>;

class TwmsWriter {
public:
    TwmsWriter() = delete;

    // The triangles in their order, cut into consecutive meshlets: a meshlet grows while all
    // its indices stay within 256 vertices of the smallest, which becomes its vertex offset.
    // Keeping the vertices of neighbouring triangles close together in the list keeps the
    // meshlets few. Throws std::invalid_argument when there is no vertex or no triangle, an
    // index is not below the vertex count, one triangle alone spans more than 256 vertices,
    // or a count does not fit the format's 32 bits.
    static TwmsLayout makeLayout(TwmsVersion version, std::vector<TwmsVertex> vertices,
                                 std::span<const TwmsTriangle> triangles);

    // The file's bytes: the header counts are those of the layout, the records are written as
    // given (the unused fields of each meshlet record as zeros). Throws std::invalid_argument
    // when the layout has no meshlet, no vertex or an empty blob, or a count does not fit
    // 32 bits.
    static std::vector<std::uint8_t> encode(const TwmsLayout& layout);

    // Encodes the layout and replaces file atomically. Throws as encode does, and
    // std::filesystem::filesystem_error when the file cannot be written.
    static void write(const std::filesystem::path& file, const TwmsLayout& layout);
};
