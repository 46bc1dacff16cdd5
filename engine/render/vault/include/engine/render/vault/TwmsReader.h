#pragma once

// Decoding of meshlet mesh files (versions 1 and 2) into the engine's vertex records and
// 32-bit indices, on the CPU. A mesh file is outside input: the reader checks the header and
// every size before it reads, never reads outside the file, and keeps only triangles whose
// three vertices exist.

#include "engine/scene/VollaryGPUVertex.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <glm/vec3.hpp>

enum class TwmsPlacement {
    // Centred over the origin in X and Z, standing on Y = 0.
    groundNormalized,
    // The coordinates as authored.
    authoredOrigin,
};

struct TwmsDecodedMesh {
    std::uint32_t twmsVersion = 0;
    std::int64_t meshletCount = 0;
    std::int64_t vertexCount = 0;
    std::vector<VollaryGPUVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Of the placed positions; a component that is not a number takes no part.
    glm::vec3 minBounds{0};
    glm::vec3 maxBounds{0};
    bool centeredOrigin = false;
};

class TwmsReader {
public:
    TwmsReader() = delete;

    // Triangles of all meshlets together that lie inside the blob may give at most this many
    // indices; a file claiming more is refused before any of them is expanded.
    static constexpr std::uint64_t maximumIndexCount = std::uint64_t{3} << 24;

    // The mesh of a file's bytes, or none: for a header that is short, has another magic or
    // version, or a zero count; for data shorter than the header announces; for a version-2
    // packed material that has no integer value; when no triangle survives. Bytes after the
    // triangle blob are ignored. A triangle is dropped when it reaches past the blob or one of
    // its indices (vertex offset plus local index) is not below the vertex count.
    static std::optional<TwmsDecodedMesh> decode(std::span<const std::uint8_t> data,
                                                 TwmsPlacement placement);
};
