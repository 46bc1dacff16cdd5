#pragma once

// How a pipeline sees its resources: every binding lives in descriptor set 0 at the binding
// number `index` and is set on the command buffer at that index before a dispatch or draw.

#include "platform/gpu/Forward.h"

#include <cstdint>

namespace platform::gpu {

enum class BindingKind {
    uniformBuffer,      // `uniform` block
    storageBuffer,      // `buffer` block
    sampledTexture,     // `texture2D` / `texture2DArray`, sampled with a separate sampler
    storageTexture,     // `image2D` / `image2DArray`, one mipmap level
    sampler,            // `sampler` / `samplerShadow`
    textureWithSampler, // `sampler2D` / `sampler2DArray`
};

struct ResourceBinding {
    std::uint32_t index = 0;
    BindingKind kind = BindingKind::storageBuffer;
};

// What is set at one binding index; a descriptor reads the members its binding's kind needs.
struct BoundResources {
    Buffer* buffer = nullptr;
    std::uint64_t offset = 0;
    Texture* texture = nullptr;
    std::uint32_t mipmapLevel = 0; // the level a storage texture sees
    Sampler* sampler = nullptr;
};

} // namespace platform::gpu
