#pragma once

// Everything the renderer and the frame loop need of a simulated, drawable world: its clock,
// camera, lighting palette, shake and water values, a step and a way to fill the per-frame
// draw list. A world is a reference object shared between the session host and the renderer
// (held by std::shared_ptr), so it cannot be copied. All calls happen on the main thread, and
// every property read is free of side effects.

#include "engine/scene/VollaryEnvironmentPalette.h"
#include "engine/scene/VollarySceneBuilder.h"
#include "engine/world/VollaryCameraPose.h"
#include "engine/world/VollaryVCamState.h"

#include <glm/vec4.hpp>

class VollaryMeshVault;

class VollaryWorldProtocol {
public:
    virtual ~VollaryWorldProtocol() = default;

    // Simulation seconds accumulated by step.
    virtual float elapsedSeconds() const = 0;
    // The virtual-camera input; the host edits it in place, the renderer reads its letterbox flag.
    virtual const VollaryVCamState& vcam() const = 0;
    virtual VollaryVCamState& vcam() = 0;
    // The pose to draw from this frame.
    virtual VollaryCameraPose activeCamera() const = 0;
    // The lighting of the current realm; it may change between frames.
    virtual VollaryEnvironmentPalette activeEnvironment() const = 0;
    // Camera shake, 0 when calm.
    virtual float cameraTrauma() const = 0;
    // Ripple origin (x, y, z) and radius; a negative radius means no ripple.
    virtual glm::vec4 rippleOriginAndRadius() const = 0;
    virtual float rippleAlpha() const = 0;
    virtual bool showWaterPlane() const = 0;

    // Advances the world by one frame of `dt` seconds of wall-clock time, flying a frame longer
    // than the world's own step as several (platform::FrameSubSteps).
    virtual void step(float dt) = 0;
    // Puts the camera on its target pose at once, so that the next frame shows the settled shot.
    virtual void convergeCameraImmediately() = 0;
    // Appends this frame's instances and point lights to `into` and keeps no reference to it.
    virtual void populateScene(VollarySceneBuilder& into, const VollaryMeshVault& vault) = 0;

protected:
    VollaryWorldProtocol() = default;
    // A world may copy itself (to keep its match aside); nobody copies one through a protocol.
    VollaryWorldProtocol(const VollaryWorldProtocol&) = default;
    VollaryWorldProtocol& operator=(const VollaryWorldProtocol&) = default;
};
