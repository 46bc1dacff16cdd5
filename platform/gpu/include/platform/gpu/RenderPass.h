#pragma once

// What a render pass draws into: at most one colour attachment (a texture or a swapchain
// drawable) and one depth attachment, each with what happens to its contents at the start
// and the end of the pass.

#include <memory>
#include <optional>

namespace platform::gpu {

class Drawable;
class Texture;

enum class LoadAction {
    dontCare,
    load,
    clear,
};

enum class StoreAction {
    dontCare,
    store,
};

struct ClearColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

struct RenderPassColorAttachmentDescriptor {
    // One of the two: a texture with render-target usage, or a drawable of a swapchain.
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Drawable> drawable;
    LoadAction loadAction = LoadAction::dontCare;
    StoreAction storeAction = StoreAction::store;
    ClearColor clearColor;
};

struct RenderPassDepthAttachmentDescriptor {
    // A depth texture with render-target usage.
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::clear;
    StoreAction storeAction = StoreAction::dontCare;
    double clearDepth = 1;
};

struct RenderPassDescriptor {
    std::optional<RenderPassColorAttachmentDescriptor> colorAttachment;
    std::optional<RenderPassDepthAttachmentDescriptor> depthAttachment;
};

} // namespace platform::gpu
