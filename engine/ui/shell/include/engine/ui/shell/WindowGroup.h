#pragma once

// The application's one window: an SDL window showing a shell view. It builds the shell's
// host, puts the stage view in the window with its display timer, lays the shell's 2D layer
// (HUD and sheet) over every frame, and routes the window system's events: keys and the
// wheel to the stage, the pointer to the layer's buttons and drags, losing the focus and
// quitting to telemetry. Runs on the main actor.

#include "engine/session/StageEvent.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "platform/core/MainActor.h"
#include "platform/core/Signal.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/PointerTracker.h"
#include "platform/ui/ViewLayout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HUDOverlayPass;
class VollaryInteractiveMTKView;

namespace platform::gpu {
class CommandBuffer;
class Drawable;
} // namespace platform::gpu

namespace platform::window {
class Window;
}

class WindowGroup {
public:
    static constexpr std::uint32_t initialWidth = 1280;
    static constexpr std::uint32_t initialHeight = 800;
    // The smallest window in which the HUD keeps every text whole on one top row with every
    // option and icon (its full layout) and leaves the tables' shots room between its panels;
    // the window is held to it.
    static constexpr std::uint32_t minimumWidth = 1100;
    static constexpr std::uint32_t minimumHeight = 640;

    // Opens the window and installs the shell in it; none, with the reason, when there is no
    // display, no GPU device or the shell's host cannot be built.
    static std::unique_ptr<WindowGroup> open(const std::string& title,
                                             VollaryUniversalAppShellView shell,
                                             std::string* whyUnavailable = nullptr);
    // Runs an application of one window until the user quits; the process's exit status.
    static int main(const std::string& title, VollaryUniversalAppShellView shell);

    ~WindowGroup();
    WindowGroup(const WindowGroup&) = delete;
    WindowGroup& operator=(const WindowGroup&) = delete;

    // Starts the display timer and the event pump on the main actor.
    void start(platform::MainActor& mainActor);
    // What one window-system event does.
    void handle(const StageEvent& event);
    // Whether the user asked to quit; the main actor is stopped then.
    bool hasQuit() const { return m_hasQuit; }

    VollaryUniversalAppShellView& shell() { return m_shell; }
    VollaryInteractiveMTKView& stageView() { return *m_stageView; }
    platform::window::Window& window() { return *m_window; }
    // Whether the layer is drawn into the window's frames (the renderer offers the hook).
    bool isLayerComposited() const { return m_isLayerComposited; }
    // The shell's layer as last drawn, for its size in points; rebuilt when the host changed.
    const platform::ui::ViewLayout& layer();
    // The layer drawn into a premultiplied image of the window's pixel size.
    std::optional<platform::ui::ImageSurface> renderLayerImage();

private:
    WindowGroup(std::unique_ptr<platform::window::Window> window,
                VollaryUniversalAppShellView shell);
    platform::ui::Size layerSize() const;
    // The layer laid out for an area of that size, laid out again when it changed.
    const platform::ui::ViewLayout& layer(platform::ui::Size size);
    // Typing goes to the join card's focused field while the sheet shows it; true when it did.
    bool typeIntoSheet(const StageEvent& event);
    void followTextFocus();
    void encodeLayer(platform::gpu::CommandBuffer& commandBuffer,
                     const std::shared_ptr<platform::gpu::Drawable>& drawable);

    std::unique_ptr<platform::window::Window> m_window;
    VollaryUniversalAppShellView m_shell;
    std::unique_ptr<VollaryInteractiveMTKView> m_stageView;
    std::unique_ptr<HUDOverlayPass> m_overlay;
    std::optional<platform::ui::ViewLayout> m_layer;
    bool m_layerIsStale = true;
    bool m_layerImageIsStale = true;
    // Whether the first frame's layer has been encoded, which ends the start.
    bool m_framesHaveBegun = false;
    platform::Subscription m_hostChanges;
    // The mode sheet shows the table link's status, which changes without the host.
    platform::Subscription m_sharePlayChanges;
    platform::Subscription m_tableJoinCardChanges;
    platform::Subscription m_overlayChanges;
    platform::ui::PointerTracker m_pointer;
    std::optional<platform::TaskHandle> m_eventPump;
    const std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
    platform::MainActor* m_mainActor = nullptr;
    bool m_isLayerComposited = false;
    bool m_hasQuit = false;
};
