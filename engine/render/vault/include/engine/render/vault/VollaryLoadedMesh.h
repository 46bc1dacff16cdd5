#pragma once

// One decoded mesh of the vault in GPU buffers: its vertex records and 32-bit triangle
// indices, its bounds and where it came from. Immutable, shared by the vault and the renderer.

#include <cstdint>
#include <memory>
#include <string>
#include <glm/vec3.hpp>

namespace platform::gpu {
class Buffer;
}

class VollaryLoadedMesh {
public:
    VollaryLoadedMesh(std::string stem, std::uint32_t twmsVersion, std::int64_t meshletCount,
                      std::int64_t vertexCount, std::int64_t indexCount,
                      std::shared_ptr<platform::gpu::Buffer> vertexBuffer,
                      std::shared_ptr<platform::gpu::Buffer> indexBuffer, glm::vec3 minBounds,
                      glm::vec3 maxBounds, bool loadedFromTWPak, bool centeredOrigin);

    // The key under which the vault keeps the mesh.
    const std::string& stem() const { return stem_; }
    std::uint32_t twmsVersion() const { return twmsVersion_; }
    std::int64_t meshletCount() const { return meshletCount_; }
    std::int64_t vertexCount() const { return vertexCount_; }
    std::int64_t indexCount() const { return indexCount_; }
    std::int64_t triangleCount() const { return triangleCount_; }
    // vertexCount VollaryGPUVertex records.
    const std::shared_ptr<platform::gpu::Buffer>& vertexBuffer() const { return vertexBuffer_; }
    // indexCount unsigned 32-bit indices.
    const std::shared_ptr<platform::gpu::Buffer>& indexBuffer() const { return indexBuffer_; }
    glm::vec3 minBounds() const { return minBounds_; }
    glm::vec3 maxBounds() const { return maxBounds_; }
    glm::vec3 extent() const { return maxBounds_ - minBounds_; }
    // Decoded from the archive's copy rather than the loose file.
    bool loadedFromTWPak() const { return loadedFromTWPak_; }
    // Kept at its authored origin rather than stood on the ground.
    bool centeredOrigin() const { return centeredOrigin_; }

private:
    std::string stem_;
    std::uint32_t twmsVersion_;
    std::int64_t meshletCount_;
    std::int64_t vertexCount_;
    std::int64_t indexCount_;
    std::int64_t triangleCount_;
    std::shared_ptr<platform::gpu::Buffer> vertexBuffer_;
    std::shared_ptr<platform::gpu::Buffer> indexBuffer_;
    glm::vec3 minBounds_;
    glm::vec3 maxBounds_;
    bool loadedFromTWPak_;
    bool centeredOrigin_;
};
