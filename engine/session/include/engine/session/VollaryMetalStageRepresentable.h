#pragma once

// Brings the stage into the shell: makes the stage view for the host's renderer and keeps
// the view pointed at the host.

#include "engine/session/VollaryInteractiveMTKView.h"

#include <memory>

class VollaryMetalStageRepresentable {
public:
    static constexpr std::int64_t stageFramesPerSecond = 120;

    explicit VollaryMetalStageRepresentable(std::shared_ptr<VollaryUniversalSessionHost> host)
        : host(std::move(host))
    {
    }

    // The view on the host renderer's device, drawing continuously at 120 frames per second
    // with the renderer as its delegate; without a renderer a blank view without a device.
    std::unique_ptr<VollaryInteractiveMTKView> makeNSView(platform::window::Window* window) const;
    void updateNSView(VollaryInteractiveMTKView& view) const;

    std::shared_ptr<VollaryUniversalSessionHost> host;
};
