#include "engine/ui/shell/WindowGroup.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/session/VollaryMetalStageRepresentable.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"
#include "engine/ui/shell/HUDOverlayPass.h"
#include "telemetry/TallowickTelemetry.h"

#include "platform/core/LargeBlocks.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"
#include "platform/ui/TextFieldState.h"
#include "platform/window/TextInput.h"
#include "platform/window/Window.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

// The window system's events are looked at this often, between frames too.
constexpr auto eventPumpInterval = std::chrono::milliseconds(4);
// The Escape key's position (USB HID usage).
constexpr std::int32_t escapeScancode = 41;

} // namespace

WindowGroup::WindowGroup(std::unique_ptr<platform::window::Window> window,
                         VollaryUniversalAppShellView shell)
    : m_window(std::move(window))
    , m_shell(std::move(shell))
{
}

WindowGroup::~WindowGroup()
{
    if (m_eventPump.has_value()) {
        m_eventPump->cancel();
    }
    if (const auto& host = m_shell.host(); host != nullptr && host->renderer() != nullptr) {
        host->renderer()->setOnEncodeOverlay({});
        host->renderer()->device()->waitUntilIdle();
    }
    // The stage's swapchain goes before the window whose surface it presents to.
    m_stageView.reset();
}

std::unique_ptr<WindowGroup> WindowGroup::open(const std::string& title,
                                               VollaryUniversalAppShellView shell,
                                               std::string* whyUnavailable)
{
    // The tabletop's start makes and frees many blocks of an image's size (decoded pictures,
    // bitmaps, staging copies) before the driver places its render targets in host memory.
    platform::LargeBlocks::placeForTheStart();
    std::string reason;
    auto window = platform::window::Window::make(title, initialWidth, initialHeight, &reason);
    if (window == nullptr) {
        if (whyUnavailable != nullptr) {
            *whyUnavailable = "No window: " + reason;
        }
        return nullptr;
    }
    window->setMinimumSize(minimumWidth, minimumHeight);
    std::unique_ptr<WindowGroup> group(new WindowGroup(std::move(window), std::move(shell)));
    // The host is built once the window exists, so that its device can present to it.
    try {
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
    WindowGroup* const self = group.get();
    group->m_hostChanges = host->objectWillChange.connect([self] { self->m_layerIsStale = true; });
    group->m_sharePlayChanges =
        host->sharePlay().objectWillChange.connect([self] { self->m_layerIsStale = true; });
    if (TableJoinCard* card = group->m_shell.tableJoinCard()) {
        group->m_tableJoinCardChanges = card->stateDidChange.connect([self] {
            self->m_layerIsStale = true;
            self->followTextFocus();
        });
    }
    if (const auto& overlay = group->m_shell.creatorOverlay()) {
        group->m_overlayChanges =
            overlay->objectWillChange.connect([self] { self->m_layerIsStale = true; });
    }
    if (host->renderer() != nullptr) {
        group->m_overlay = HUDOverlayPass::make(host->renderer()->device());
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

int WindowGroup::main(const std::string& title, VollaryUniversalAppShellView shell)
{
    std::string whyUnavailable;
    auto group = open(title, std::move(shell), &whyUnavailable);
    if (group == nullptr) {
        std::fprintf(stderr, "%s\n", whyUnavailable.c_str());
        return 1;
    }
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    mainActor.run();
    group.reset();
    // What the last turns queued, such as telemetry's session signal, still gets its turn.
    mainActor.runUntilIdle();
    return 0;
}

void WindowGroup::start(platform::MainActor& mainActor)
{
    m_mainActor = &mainActor;
    m_stageView->startDisplayTimer(mainActor);
    if (m_eventPump.has_value()) {
        return;
    }
    m_eventPump = mainActor.spawn(
        [](WindowGroup* group, std::weak_ptr<const bool> lifetime) -> asio::awaitable<void> {
            // A wait that completed before the group went away still resumes the task once.
            while (!lifetime.expired() && !group->m_hasQuit) {
                for (const StageEvent& event : pollStageEvents()) {
                    group->handle(event);
                }
                group->m_window->holdToMinimumSize();
                co_await platform::sleepFor(eventPumpInterval);
            }
        }(this, m_lifetime));
}

platform::ui::Size WindowGroup::layerSize() const
{
    // SDL reports the pointer in the window's pixels on this window system, so the layer's
    // points are pixels.
    return {static_cast<double>(m_window->drawableWidth()),
            static_cast<double>(m_window->drawableHeight())};
}

const platform::ui::ViewLayout& WindowGroup::layer()
{
    return layer(layerSize());
}

const platform::ui::ViewLayout& WindowGroup::layer(platform::ui::Size size)
{
    if (!m_layer.has_value() || m_layerIsStale || m_layer->area() != size) {
        m_layer.emplace(m_shell.body(), size);
        m_layerIsStale = false;
        m_layerImageIsStale = true;
    }
    return *m_layer;
}

std::optional<platform::ui::ImageSurface> WindowGroup::renderLayerImage()
{
    const platform::ui::ViewLayout& layout = layer();
    auto image =
        platform::ui::ImageSurface::make(m_window->drawableWidth(), m_window->drawableHeight());
    if (!image.has_value()) {
        return std::nullopt;
    }
    layout.draw(*image);
    return image;
}

void WindowGroup::encodeLayer(platform::gpu::CommandBuffer& commandBuffer,
                              const std::shared_ptr<platform::gpu::Drawable>& drawable)
{
    // Laid out for the image it is drawn over, which may already have a size the window system
    // has not reported yet (a window resized before its first frame).
    const std::uint32_t width = drawable->width();
    const std::uint32_t height = drawable->height();
    const platform::ui::ViewLayout& layout =
        layer({static_cast<double>(width), static_cast<double>(height)});
    if (m_layerImageIsStale) {
        // Drawn straight into the buffer it is uploaded from.
        m_overlay->drawImage(width, height,
                             [&layout](platform::ui::ImageSurface& image) { layout.draw(image); });
        m_layerImageIsStale = false;
    }
    m_overlay->encode(commandBuffer, drawable);
    if (!m_framesHaveBegun) {
        // The start is over with the first frame's layer.
        platform::LargeBlocks::placeForTheFrames();
        m_framesHaveBegun = true;
    }
}

void WindowGroup::followTextFocus()
{
    const TableJoinCard* card = m_shell.tableJoinCard();
    const auto field = card != nullptr ? card->focusedField() : std::nullopt;
    if (!field.has_value()) {
        platform::window::stopTextInput();
        return;
    }
    // The input method's candidates open beside the field being typed in.
    platform::window::TextInputArea area;
    const char* tag = *field == TableJoinCard::Field::address ? "joinAddress" : "joinPairingCode";
    if (const auto element = m_layer.has_value() ? m_layer->element(tag) : std::nullopt) {
        area = {static_cast<int>(element->frame.x), static_cast<int>(element->frame.y),
                static_cast<int>(element->frame.width), static_cast<int>(element->frame.height)};
    }
    platform::window::startTextInput(area);
}

bool WindowGroup::typeIntoSheet(const StageEvent& event)
{
    TableJoinCard* card = m_shell.tableJoinCard();
    if (card == nullptr || !card->focusedField().has_value() || !layer().isShowingSheet()) {
        return false;
    }
    switch (event.kind) {
    case StageEvent::Kind::textInput:
        card->insertText(event.text);
        return true;
    case StageEvent::Kind::textEditing:
        card->setComposition(event.text);
        return true;
    case StageEvent::Kind::keyDown:
        // Other keys (letters among them) type through text input, not here.
        if (const auto key = platform::ui::textEditingKey(event.key.scancode)) {
            card->pressKey(*key);
        }
        return true;
    default:
        return false;
    }
}

void WindowGroup::handle(const StageEvent& event)
{
    if (typeIntoSheet(event)) {
        return;
    }
    using Kind = StageEvent::Kind;
    // The pointer's pace is read from when the events happened, not from when a frame that may
    // have been slow let them be handled.
    const platform::Instant time = event.time.value_or(std::chrono::steady_clock::now());
    switch (event.kind) {
    case Kind::keyDown:
        // A sheet takes the keyboard from the stage while it is shown; Escape closes it.
        if (layer().isShowingSheet()) {
            if (event.key.scancode == escapeScancode && !event.key.isRepeat) {
                layer().dismissTopSheet();
            }
        } else {
            m_stageView->keyDown(event.key);
        }
        break;
    case Kind::scroll:
        // Over a sheet the wheel scrolls the sheet, never the table behind it.
        if (layer().isShowingSheet()) {
            if (layer().scroll({event.x, event.y}, event.scrollingDeltaY)) {
                m_layerIsStale = true;
            }
        } else if (const auto& overlay = m_shell.creatorOverlay();
                   overlay == nullptr ||
                   !overlay->scrollWheel({event.x, event.y}, event.scrollingDeltaY,
                                         event.key.commandModifier, time)) {
            // Control + wheel over the facecam card pinches the card instead.
            m_stageView->scrollWheel(event.scrollingDeltaY);
        }
        break;
    case Kind::pointerDown:
        m_pointer.pointerDown(layer(), {event.x, event.y}, time);
        break;
    case Kind::pointerMoved:
        m_pointer.pointerMoved(layer(), {event.x, event.y}, time);
        break;
    case Kind::pointerUp:
        m_pointer.pointerUp(layer(), {event.x, event.y}, time);
        break;
    case Kind::resignActive:
        m_pointer.cancel();
        telemetry::TallowickTelemetry::shared().applicationDidResignActive();
        break;
    case Kind::textInput:
    case Kind::textEditing:
        // Typed text outside a focused field does nothing.
        break;
    case Kind::quit:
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
