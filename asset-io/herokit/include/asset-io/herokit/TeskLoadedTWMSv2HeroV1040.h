#pragma once

// A hero mesh on the GPU: its audit and the two shared buffers it owns, the vertex records as
// the file holds them and the 32-bit triangle indices.

#include "asset-io/herokit/TeskHeroKitAuditV1040.h"

#include "platform/gpu/Buffer.h"

#include <cstdint>
#include <memory>

struct TeskLoadedTWMSv2HeroV1040 {
    TeskHeroKitAuditV1040 audit;
    // vertexCount records of TeskHeroVertexV1040.
    std::shared_ptr<platform::gpu::Buffer> vertexBuffer;
    std::shared_ptr<platform::gpu::Buffer> indexBuffer;
    std::int64_t indexCount = 0;
};
