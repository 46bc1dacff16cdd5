/*
 * Holds one decoded mesh's two GPU buffers with the counts, bounds and origin flags recorded when
 * it was loaded.
 */
#include "engine/render/vault/VollaryLoadedMesh.h"

#include "platform/gpu/Buffer.h"

// The triangle count is taken as indexCount / 3, so 36 indices give 12 triangles; the buffers are
// moved in, not copied.
VollaryLoadedMesh::VollaryLoadedMesh(std::string stem, std::uint32_t twmsVersion,
                                     std::int64_t meshletCount, std::int64_t vertexCount,
                                     std::int64_t indexCount,
                                     std::shared_ptr<platform::gpu::Buffer> vertexBuffer,
                                     std::shared_ptr<platform::gpu::Buffer> indexBuffer,
                                     glm::vec3 minBounds, glm::vec3 maxBounds, bool loadedFromTWPak,
                                     bool centeredOrigin)
    : m_stem(std::move(stem))
    , m_twmsVersion(twmsVersion)
    , m_meshletCount(meshletCount)
    , m_vertexCount(vertexCount)
    , m_indexCount(indexCount)
    , m_triangleCount(indexCount / 3)
    , m_vertexBuffer(std::move(vertexBuffer))
    , m_indexBuffer(std::move(indexBuffer))
    , m_minBounds(minBounds)
    , m_maxBounds(maxBounds)
    , m_loadedFromTWPak(loadedFromTWPak)
    , m_centeredOrigin(centeredOrigin)
{
}
