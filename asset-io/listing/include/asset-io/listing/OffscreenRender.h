#pragma once

// What the listing generators need of a renderer: the world's current state rendered offscreen
// at a pixel size. A renderer gives it; tests give frames of their own.

#include "engine/render/VollaryMetal4Renderer.h"

#include <cstdint>
#include <functional>

using OffscreenRender =
    std::function<VollaryMetal4Renderer::OffscreenFrame(std::int64_t width, std::int64_t height)>;

// Renders through the renderer, which must outlive the result.
OffscreenRender offscreenRenderOf(VollaryMetal4Renderer& renderer);
