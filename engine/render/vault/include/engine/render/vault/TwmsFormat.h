#pragma once

// The meshlet mesh file (".twmesh"): a 20-byte header ("TWMS", version, meshlet count M,
// vertex count V, triangle blob size T), M meshlet records of 32 bytes, V vertex records of
// 32 bytes (version 1) or 48 bytes (version 2), then the triangle blob, in which every
// triangle is three one-byte indices local to its meshlet's vertex offset. Every integer is
// unsigned 32-bit little-endian, every float IEEE 32-bit little-endian, and nothing is padded.

#include <array>
#include <cstdint>
#include <string_view>

enum class TwmsVersion : std::uint32_t {
    // Position, normal and texture coordinates.
    version1 = 1,
    // Also a linear colour and a packed material.
    version2 = 2,
};

struct TwmsFormat {
    static constexpr std::array<std::uint8_t, 4> magic = {'T', 'W', 'M', 'S'};
    static constexpr std::string_view fileExtension = ".twmesh";

    static constexpr std::uint64_t headerBytes = 20;
    static constexpr std::uint64_t meshletRecordBytes = 32;
    static constexpr std::uint64_t triangleBytes = 3;
    // A meshlet reaches the 256 vertices from its vertex offset on.
    static constexpr std::uint32_t largestLocalIndex = 255;

    // The size of one vertex record; 0 for a version the format does not have.
    static constexpr std::uint64_t vertexStride(std::uint32_t version)
    {
        switch (version) {
        case 1:
            return 32;
        case 2:
            return 48;
        default:
            return 0;
        }
    }

    // Header, meshlet records, vertex records and blob; exact for any 32-bit counts.
    static constexpr std::uint64_t fileBytes(std::uint32_t version, std::uint64_t meshletCount,
                                             std::uint64_t vertexCount,
                                             std::uint64_t triangleBlobBytes)
    {
        return headerBytes + meshletRecordBytes * meshletCount +
               vertexStride(version) * vertexCount + triangleBlobBytes;
    }
};
