#include "platform/window/WindowEvent.h"

#include <SDL.h>
#include <optional>

namespace platform::window {

namespace {

WindowEvent ofKind(WindowEventKind kind)
{
    WindowEvent event;
    event.kind = kind;
    return event;
}

WindowEvent pointerEvent(WindowEventKind kind, std::int32_t x, std::int32_t y)
{
    WindowEvent event = ofKind(kind);
    event.x = x;
    event.y = y;
    return event;
}

WindowEvent keyEvent(const SDL_KeyboardEvent& key)
{
    WindowEvent event = ofKind(WindowEventKind::keyDown);
    event.scancode = static_cast<std::int32_t>(key.keysym.scancode);
    event.commandModifier = (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    event.isRepeat = key.repeat != 0;
    return event;
}

WindowEvent scrollEvent(const SDL_MouseWheelEvent& wheel)
{
    WindowEvent event = ofKind(WindowEventKind::scroll);
    const float direction = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    event.scrollingDeltaY = wheel.preciseY * direction;
    return event;
}

// None for the events the program does not act on.
std::optional<WindowEvent> translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        return ofKind(WindowEventKind::quit);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            return ofKind(WindowEventKind::quit);
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            return ofKind(WindowEventKind::focusLost);
        }
        return std::nullopt;
    case SDL_KEYDOWN:
        return keyEvent(event.key);
    case SDL_MOUSEWHEEL:
        return scrollEvent(event.wheel);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return std::nullopt;
        }
        return pointerEvent(event.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::pointerDown
                                                              : WindowEventKind::pointerUp,
                            event.button.x, event.button.y);
    case SDL_MOUSEMOTION:
        return pointerEvent(WindowEventKind::pointerMoved, event.motion.x, event.motion.y);
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<WindowEvent> pollEvents()
{
    std::vector<WindowEvent> events;
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return events;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (const auto translated = translate(event); translated.has_value()) {
            events.push_back(*translated);
        }
    }
    return events;
}

} // namespace platform::window
