/*
 * Creates the stage view for a window, wired to the host's renderer and that renderer's device.
 * Updates only point the view at the current host again.
 */
#include "engine/session/VollaryMetalStageRepresentable.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryUniversalSessionHost.h"

// Without a renderer the view gets a null device, so it makes no swapchain and never draws. It
// redraws continuously at stageFramesPerSecond with no depth buffer.
std::unique_ptr<VollaryInteractiveMTKView>
VollaryMetalStageRepresentable::makeNSView(platform::window::Window* window) const
{
    const auto& renderer = host->renderer();
    auto view = std::make_unique<VollaryInteractiveMTKView>(
        window, renderer != nullptr ? renderer->device() : nullptr);
    view->host = host;
    view->colorPixelFormat = platform::gpu::PixelFormat::bgra8Unorm;
    view->depthStencilPixelFormat.reset();
    view->preferredFramesPerSecond = stageFramesPerSecond;
    view->isPaused = false;
    view->enableSetNeedsDisplay = false;
    view->delegate = renderer;
    return view;
}

void VollaryMetalStageRepresentable::updateNSView(VollaryInteractiveMTKView& view) const
{
    view.host = host;
}
