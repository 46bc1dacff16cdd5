/*
 * Holds the window's swapchain and a main-actor display timer that keeps drawing through a weakly
 * held renderer. It also turns key and scroll input into calls on a weakly held session host. The
 * swapchain exists only when both the window and the device do. Input is dropped once the host is
 * gone, and drawing stops once the renderer is gone. The timer task runs until the view's lifetime
 * token expires, and the destructor cancels its pending wait.
 */
#include "engine/session/VollaryInteractiveMTKView.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryUniversalSessionHost.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include <asio/awaitable.hpp>

#include <algorithm>
#include <chrono>

VollaryInteractiveMTKView::VollaryInteractiveMTKView(platform::window::Window* window,
                                                     std::shared_ptr<platform::gpu::Device> device)
    : m_window(window)
    , m_device(std::move(device))
{
    if (m_window != nullptr && m_device != nullptr) {
        m_swapchain = m_window->makeSwapchain(m_device);
    }
}

VollaryInteractiveMTKView::~VollaryInteractiveMTKView()
{
    if (m_displayTimer.has_value()) {
        m_displayTimer->cancel();
    }
}

// Ignores command-modified and auto-repeated presses. Keys 1 to 4 become action ids 1 to 4 by
// their offset from key1, which relies on those scancodes being consecutive. Space is action 0.
// Camera cycling and the flip toggle sync the HUD here, while cycleRealm, cycleLens and
// userExecuteAction sync it themselves.
void VollaryInteractiveMTKView::keyDown(const StageKeyEvent& with)
{
    if (with.commandModifier || with.isRepeat) {
        return;
    }
    const auto session = host.lock();
    if (session == nullptr) {
        return;
    }
    switch (with.scancode) {
    case keyC:
        session->world()->cycleCameraPreset();
        session->syncHUD();
        break;
    case keyR:
        session->cycleRealm();
        break;
    case keyT:
        session->tabletopFlip = !session->tabletopFlip.get();
        session->syncHUD();
        break;
    case key1:
    case key2:
    case key3:
    case key4:
        session->userExecuteAction(with.scancode - key1 + 1);
        break;
    case keyL:
        session->cycleLens();
        break;
    case keySpace:
        session->userExecuteAction(0);
        break;
    default:
        break;
    }
}

// A positive delta moves the camera closer. With a step of 0.5 per line, distance 4 and delta 2
// give 3, and the result is then clamped between nearestOrbitDistance and farthestOrbitDistance.
void VollaryInteractiveMTKView::scrollWheel(float scrollingDeltaY)
{
    const auto session = host.lock();
    if (session == nullptr) {
        return;
    }
    VollaryPlayableGameWorld& world = *session->world();
    const float distance = world.orbitDistance() - scrollDistancePerLine * scrollingDeltaY;
    world.setOrbitDistance(
        std::max(std::min(distance, farthestOrbitDistance), nearestOrbitDistance));
}

// A non-null swapchain implies a window existed. The drawable size is reapplied before every draw
// so a resized window renders at its new size.
void VollaryInteractiveMTKView::draw()
{
    const auto renderer = delegate.lock();
    if (renderer == nullptr || m_swapchain == nullptr) {
        return;
    }
    m_swapchain->setDrawableSize(m_window->drawableWidth(), m_window->drawableHeight());
    renderer->draw(*m_swapchain);
    m_drawnFrameCount += 1;
}

// Starts the timer at most once per view. The interval is one second over
// preferredFramesPerSecond, taken as at least 1, so 60 gives about 16.7 ms and 0 gives one frame
// per second.
void VollaryInteractiveMTKView::startDisplayTimer(platform::MainActor& mainActor)
{
    if (m_displayTimer.has_value()) {
        return;
    }
    const auto frameInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(
            1.0 / static_cast<double>(std::max<std::int64_t>(preferredFramesPerSecond, 1))));
    // A wait that completed before the view went away still resumes the task once, so the
    // task looks at the view's lifetime token after every wait; cancelling ends the wait early.
    m_displayTimer =
        mainActor.spawn([](VollaryInteractiveMTKView* view, std::weak_ptr<const bool> lifetime,
                           std::chrono::steady_clock::duration interval) -> asio::awaitable<void> {
            auto deadline = std::chrono::steady_clock::now();
            while (!lifetime.expired()) {
                // While paused, the loop keeps ticking without drawing, so unpausing draws on the
                // next tick.
                if (!view->isPaused) {
                    view->draw();
                }
                // A late frame does not make the timer hurry to catch up.
                deadline = std::max(deadline + interval, std::chrono::steady_clock::now());
                co_await platform::sleepFor(deadline - std::chrono::steady_clock::now());
            }
        }(this, m_lifetime, frameInterval));
}
