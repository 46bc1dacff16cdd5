#pragma once

// Small meshlet mesh files for the tests, made with the writer and patched where a test needs
// a file the writer would refuse.

#include "engine/render/vault/TwmsWriter.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace twms_test {

using Bytes = std::vector<std::uint8_t>;

// Header field offsets.
inline constexpr std::uint64_t versionOffset = 4;
inline constexpr std::uint64_t meshletCountOffset = 8;
inline constexpr std::uint64_t vertexCountOffset = 12;
inline constexpr std::uint64_t triangleBlobBytesOffset = 16;

void setUInt32(Bytes& bytes, std::uint64_t offset, std::uint32_t value);

TwmsVertex vertexAt(glm::vec3 position, float packedMaterial = 0);

// The twelve triangles of an axis-aligned box between two corners, in one meshlet. Corner k
// has the colour (k, 0.5, 0.25) and a material of its own; only corner 7 is emissive.
TwmsLayout boxLayout(TwmsVersion version, glm::vec3 minimum, glm::vec3 maximum);

Bytes boxFile(TwmsVersion version, glm::vec3 minimum = {-1, 0, -1}, glm::vec3 maximum = {1, 2, 1});

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace twms_test
