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
    const std::string& stem() const { return m_stem; }
    std::uint32_t twmsVersion() const { return m_twmsVersion; }
    std::int64_t meshletCount() const { return m_meshletCount; }
    std::int64_t vertexCount() const { return m_vertexCount; }
    std::int64_t indexCount() const { return m_indexCount; }
    std::int64_t triangleCount() const { return m_triangleCount; }
    // vertexCount VollaryGPUVertex records.
    const std::shared_ptr<platform::gpu::Buffer>& vertexBuffer() const { return m_vertexBuffer; }
    // indexCount unsigned 32-bit indices.
    const std::shared_ptr<platform::gpu::Buffer>& indexBuffer() const { return m_indexBuffer; }
    glm::vec3 minBounds() const { return m_minBounds; }
    glm::vec3 maxBounds() const { return m_maxBounds; }
    glm::vec3 extent() const { return m_maxBounds - m_minBounds; }
    // Decoded from the archive's copy rather than the loose file.
    bool loadedFromTWPak() const { return m_loadedFromTWPak; }
    // Kept at its authored origin rather than stood on the ground.
    bool centeredOrigin() const { return m_centeredOrigin; }

private:
    std::string m_stem;
    std::uint32_t m_twmsVersion;
    std::int64_t m_meshletCount;
    std::int64_t m_vertexCount;
    std::int64_t m_indexCount;
    std::int64_t m_triangleCount;
    std::shared_ptr<platform::gpu::Buffer> m_vertexBuffer;
    std::shared_ptr<platform::gpu::Buffer> m_indexBuffer;
    glm::vec3 m_minBounds;
    glm::vec3 m_maxBounds;
    bool m_loadedFromTWPak;
    bool m_centeredOrigin;
};
