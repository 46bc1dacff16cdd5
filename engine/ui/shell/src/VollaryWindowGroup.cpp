/*
 * Opens a platform window, installs the shell's host into it and runs the window's event loop on
 * the main actor. open makes the window first, then the host, the stage view and, when the
 * renderer can make an overlay pass, hooks encodeLayer into the renderer so the shell's laid-out
 * view is drawn over each frame. The coroutine that start spawns polls stage events every few
 * milliseconds and hands each to handle. handle sends keys and scrolls to the stage view, pointer
 * events to the layout, and a quit to the main actor's stop. The layout is cached and rebuilt only
 * after a host change or a new drawable size, and each rebuild marks the overlay image for
 * redrawing.
 */
#include "engine/ui/shell/VollaryWindowGroup.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/session/VollaryMetalStageRepresentable.h"
#include "engine/ui/shell/VollaryHUDOverlayPass.h"
#include "telemetry/TallowickTelemetry.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

// The window system's events are looked at this often, between frames too.
constexpr auto eventPumpInterval = std::chrono::milliseconds(4);

} // namespace

VollaryWindowGroup::VollaryWindowGroup(std::unique_ptr<platform::window::Window> window,
                                       VollaryUniversalAppShellView shell)
    : m_window(std::move(window))
    , m_shell(std::move(shell))
{
}

VollaryWindowGroup::~VollaryWindowGroup()
{
    // The pump is cancelled first, so no further handle call reaches a group that is being torn
    // down.
    if (m_eventPump.has_value()) {
        m_eventPump->cancel();
    }
    // Clearing the overlay callback stops the renderer from calling encodeLayer through its
    // captured pointer to this group, and waiting for the device lets frames already in flight
    // finish before the stage view and window go.
    if (const auto& host = m_shell.host(); host != nullptr && host->renderer() != nullptr) {
        host->renderer()->setOnEncodeOverlay({});
        host->renderer()->device()->waitUntilIdle();
    }
    // The stage's swapchain goes before the window whose surface it presents to.
    m_stageView.reset();
}

std::unique_ptr<VollaryWindowGroup> VollaryWindowGroup::open(const std::string& title,
                                                             VollaryUniversalAppShellView shell,
                                                             std::string* whyUnavailable)
{
    std::string reason;
    // On failure Window::make fills reason, which is passed on with a prefix.
    auto window = platform::window::Window::make(title, initialWidth, initialHeight, &reason);
    if (window == nullptr) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = "No window: " + reason;
        }
        return nullptr;
    }
    // From here the group's address must stay fixed, because the callbacks below capture it as a
    // raw pointer.
    std::unique_ptr<VollaryWindowGroup> group(
        new VollaryWindowGroup(std::move(window), std::move(shell)));
    // The host is built once the window exists, so that its device can present to it.
    try {
        // If install throws, the exception's text becomes the reason and the window is freed along
        // with the group.
        group->m_shell.install();
    } catch (const std::exception& error) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = error.what();
        }
        return nullptr;
    }
    const auto& host = group->m_shell.host();
    if (host == nullptr) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = "The shell has no host.";
        }
        return nullptr;
    }
    group->m_stageView = VollaryMetalStageRepresentable(host).makeNSView(group->m_window.get());
    VollaryWindowGroup* const self = group.get();
    // A host change only flags the layout; it is rebuilt lazily on the next call to layer().
    group->m_hostChanges = host->objectWillChange.connect([self] { self->m_layerIsStale = true; });
    if (host->renderer() != nullptr) {
        group->m_overlay = VollaryHUDOverlayPass::make(host->renderer()->device());
        // Without an overlay pass the renderer gets no overlay callback and m_isLayerComposited
        // stays unset, so only the stage is shown.
        if (group->m_overlay != nullptr) {
            host->renderer()->setOnEncodeOverlay(
                [self](platform::gpu::CommandBuffer& commandBuffer,
                       const std::shared_ptr<platform::gpu::Drawable>& drawable) {
                    self->encodeLayer(commandBuffer, drawable);
                });
            group->m_isLayerComposited = true;
        }
    }
    return group;
}

int VollaryWindowGroup::main(const std::string& title, VollaryUniversalAppShellView shell)
{
    std::string whyUnavailable;
    auto group = open(title, std::move(shell), &whyUnavailable);
    if (group == nullptr) {
        std::fprintf(stderr, "%s\n", whyUnavailable.c_str());
        return 1;
    }
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    // run returns once stop is called, which handle posts when a quit event arrives.
    mainActor.run();
    // Destroying the group here cancels the pump and waits for the device before the last queued
    // work runs.
    group.reset();
    // What the last turns queued, such as telemetry's session signal, still gets its turn.
    mainActor.runUntilIdle();
    return 0;
}

void VollaryWindowGroup::start(platform::MainActor& mainActor)
{
    // Kept so that handle can post stop on quit.
    m_mainActor = &mainActor;
    m_stageView->startDisplayTimer(mainActor);
    // A second call spawns no second pump.
    if (m_eventPump.has_value()) {
        return;
    }
    // The coroutine holds only a weak copy of m_lifetime, so once that expires the loop ends at
    // its next check instead of touching the group.
    m_eventPump = mainActor.spawn(
        [](VollaryWindowGroup* group, std::weak_ptr<const bool> lifetime) -> asio::awaitable<void> {
            // A wait that completed before the group went away still resumes the task once.
            while (!lifetime.expired() && !group->m_hasQuit) {
                for (const VollaryStageEvent& event : pollStageEvents()) {
                    group->handle(event);
                }
                co_await platform::sleepFor(eventPumpInterval);
            }
        }(this, m_lifetime));
}

platform::ui::Size VollaryWindowGroup::layerSize() const
{
    // SDL reports the pointer in the window's pixels on this window system, so the layer's
    // points are pixels.
    return {static_cast<double>(m_window->drawableWidth()),
            static_cast<double>(m_window->drawableHeight())};
}

const platform::ui::ViewLayout& VollaryWindowGroup::layer()
{
    const platform::ui::Size size = layerSize();
    // For example, a window resized from 1280×800 to 1600×1000 gives a different area, so the
    // layout is rebuilt for the new size.
    if (!m_layer.has_value() || m_layerIsStale || m_layer->area() != size) {
        m_layer.emplace(m_shell.body(), size);
        m_layerIsStale = false;
        // This tells encodeLayer to redraw the overlay image on its next frame.
        m_layerImageIsStale = true;
    }
    return *m_layer;
}

std::optional<platform::ui::ImageSurface> VollaryWindowGroup::renderLayerImage()
{
    const platform::ui::ViewLayout& layout = layer();
    auto image =
        platform::ui::ImageSurface::make(m_window->drawableWidth(), m_window->drawableHeight());
    // If no surface of the drawable's size can be made, there is no image to upload.
    if (!image.has_value()) {
        return std::nullopt;
    }
    layout.draw(*image);
    return image;
}

void VollaryWindowGroup::encodeLayer(platform::gpu::CommandBuffer& commandBuffer,
                                     const std::shared_ptr<platform::gpu::Drawable>& drawable)
{
    // Called for its side effect: the layout is refreshed and may set m_layerImageIsStale before
    // the check below.
    layer();
    if (m_layerImageIsStale) {
        if (const auto image = renderLayerImage(); image.has_value()) {
            m_overlay->setImage(*image);
        }
        // Cleared even when no image was made, so the next attempt waits for the next layout
        // rebuild.
        m_layerImageIsStale = false;
    }
    m_overlay->encode(commandBuffer, drawable);
}

void VollaryWindowGroup::handle(const VollaryStageEvent& event)
{
    using Kind = VollaryStageEvent::Kind;
    // Pointer events are stamped with the time they are handled.
    const auto now = std::chrono::steady_clock::now();
    switch (event.kind) {
    case Kind::keyDown:
        // A sheet takes the keyboard from the stage while it is shown.
        if (!m_shell.host()->showModeSheet.get()) {
            m_stageView->keyDown(event.key);
        }
        break;
    case Kind::scroll:
        m_stageView->scrollWheel(event.scrollingDeltaY);
        break;
    case Kind::pointerDown:
        // layer() may rebuild the layout first, so hit-testing uses the current layout and size.
        m_pointer.pointerDown(layer(), {event.x, event.y}, now);
        break;
    case Kind::pointerMoved:
        m_pointer.pointerMoved(layer(), {event.x, event.y}, now);
        break;
    case Kind::pointerUp:
        m_pointer.pointerUp(layer(), {event.x, event.y}, now);
        break;
    case Kind::resignActive:
        // Any pointer gesture in progress is dropped when the application stops being active.
        m_pointer.cancel();
        telemetry::TallowickTelemetry::shared().applicationDidResignActive();
        break;
    case Kind::quit:
        // Repeated quit events are ignored, so the termination signal and the stop are sent only
        // once.
        if (m_hasQuit) {
            break;
        }
        m_hasQuit = true;
        telemetry::TallowickTelemetry::shared().applicationWillTerminate();
        // Posted after the session signal's flush, so that the flush still runs.
        if (m_mainActor != nullptr) {
            m_mainActor->post([mainActor = m_mainActor] { mainActor->stop(); });
        }
        break;
    }
}
