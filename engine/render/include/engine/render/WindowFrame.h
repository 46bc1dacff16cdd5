#pragma once

// A finished window frame as the screen recorder's tap hands it over, on its own so that the
// tap and the renderer that owns it need not include each other.

#include "platform/gpu/PixelFormat.h"

#include <cstdint>
#include <functional>
#include <span>

// The drawable after the 3D frame and the overlay, rows top to bottom and tightly packed, in the
// drawable's format (the swapchain's bytes blue, green, red, alpha). The bytes live for the call
// only.
struct WindowFrame {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
    platform::gpu::PixelFormat pixelFormat = platform::gpu::PixelFormat::bgra8Unorm;
    // On-screen frames counted from the renderer's first; a gap is a frame skipped.
    std::uint64_t frameNumber = 0;
};

using WindowFrameListener = std::function<void(const WindowFrame&)>;
