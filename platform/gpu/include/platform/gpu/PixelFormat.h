#pragma once

// The pixel formats the tree uses for textures and render targets.

#include <cstdint>

namespace platform::gpu {

enum class PixelFormat {
    rgba8Unorm,
    bgra8Unorm,
    rgba16Float,
    rgba32Float,
    r32Float,
    r32Uint,
    depth32Float,
};

std::uint32_t bytesPerPixel(PixelFormat format);
bool isDepthFormat(PixelFormat format);

} // namespace platform::gpu
