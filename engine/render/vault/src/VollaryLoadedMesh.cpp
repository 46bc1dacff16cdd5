#include "engine/render/vault/VollaryLoadedMesh.h"

#include "platform/gpu/Buffer.h"

VollaryLoadedMesh::VollaryLoadedMesh(std::string stem, std::uint32_t twmsVersion,
                                     std::int64_t meshletCount, std::int64_t vertexCount,
                                     std::int64_t indexCount,
                                     std::shared_ptr<platform::gpu::Buffer> vertexBuffer,
                                     std::shared_ptr<platform::gpu::Buffer> indexBuffer,
                                     glm::vec3 minBounds, glm::vec3 maxBounds, bool loadedFromTWPak,
                                     bool centeredOrigin)
    : stem_(std::move(stem))
    , twmsVersion_(twmsVersion)
    , meshletCount_(meshletCount)
    , vertexCount_(vertexCount)
    , indexCount_(indexCount)
    , triangleCount_(indexCount / 3)
    , vertexBuffer_(std::move(vertexBuffer))
    , indexBuffer_(std::move(indexBuffer))
    , minBounds_(minBounds)
    , maxBounds_(maxBounds)
    , loadedFromTWPak_(loadedFromTWPak)
    , centeredOrigin_(centeredOrigin)
{
}
