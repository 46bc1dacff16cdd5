#include "platform/window/WindowEvent.h"

#include <SDL.h>
#include <chrono>
#include <optional>
#include <utility>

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

bool holdsCommandModifier(Uint16 modifiers)
{
    return (modifiers & (KMOD_CTRL | KMOD_GUI)) != 0;
}

// The modifier keys held as of the event being read. SDL's own state is already that of the
// last key it queued, so a wheel turned between a Control press and its release, both read in
// one late batch, would see it released. Each key event carries the state it left, and the
// events after it inherit that; before the first key event read, SDL's state holds when no key
// event waits in the queue. Touched on the thread that pumps the events only.
std::optional<Uint16> modifiersAsOfEvent;

void followModifiersFromQueueStart()
{
    SDL_PumpEvents();
    const int waitingKeyEvents = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP);
    if (waitingKeyEvents <= 0 || !modifiersAsOfEvent.has_value()) {
        modifiersAsOfEvent = static_cast<Uint16>(SDL_GetModState());
    }
}

void followModifiers(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        modifiersAsOfEvent = event.key.keysym.mod;
    }
}

WindowEvent keyEvent(const SDL_KeyboardEvent& key)
{
    WindowEvent event = ofKind(WindowEventKind::keyDown);
    event.scancode = static_cast<std::int32_t>(key.keysym.scancode);
    event.commandModifier = holdsCommandModifier(key.keysym.mod);
    event.isRepeat = key.repeat != 0;
    return event;
}

WindowEvent scrollEvent(const SDL_MouseWheelEvent& wheel)
{
    WindowEvent event = ofKind(WindowEventKind::scroll);
    const float direction = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    event.scrollingDeltaY = wheel.preciseY * direction;
    event.x = wheel.mouseX;
    event.y = wheel.mouseY;
    // A wheel event carries no modifiers of its own.
    event.commandModifier = holdsCommandModifier(modifiersAsOfEvent.value_or(0));
    return event;
}

WindowEvent textEvent(WindowEventKind kind, const char* text, std::int32_t cursor,
                      std::int32_t selectionLength)
{
    WindowEvent event = ofKind(kind);
    event.text = text;
    event.compositionCursor = cursor;
    event.compositionSelectionLength = selectionLength;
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
    case SDL_TEXTINPUT:
        return textEvent(WindowEventKind::textInput, event.text.text, 0, 0);
    case SDL_TEXTEDITING:
        return textEvent(WindowEventKind::textEditing, event.edit.text, event.edit.start,
                         event.edit.length);
    case SDL_TEXTEDITING_EXT:
        // Compositions too long for the event itself; the caller frees the text.
        return textEvent(WindowEventKind::textEditing, event.editExt.text, event.editExt.start,
                         event.editExt.length);
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<TimedWindowEvent> pollTimedEvents()
{
    std::vector<TimedWindowEvent> events;
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return events;
    }
    // SDL stamps events in milliseconds since it started; their age at this moment places them
    // on the steady clock. The difference is taken modulo 2^32, so the counter's wrap after 49
    // days does not show, and a stamp made after the reading counts as slightly in the future.
    // FIXME: SDL 2 stamps what it reads from the X connection when it reads it, so pointer
    // motion left waiting there through a slow frame shares one stamp; the X server's own
    // event times (through SDL's window-manager events) would keep its pace.
    followModifiersFromQueueStart();
    const Uint32 ticksNow = SDL_GetTicks();
    const auto clockNow = std::chrono::steady_clock::now();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        followModifiers(event);
        if (auto translated = translate(event); translated.has_value()) {
            const auto age = static_cast<std::int32_t>(ticksNow - event.common.timestamp);
            events.push_back({std::move(*translated), clockNow - std::chrono::milliseconds(age)});
        }
        if (event.type == SDL_TEXTEDITING_EXT) {
            SDL_free(event.editExt.text);
        }
    }
    return events;
}

std::vector<WindowEvent> pollEvents()
{
    std::vector<WindowEvent> events;
    for (TimedWindowEvent& timed : pollTimedEvents()) {
        events.push_back(std::move(timed.event));
    }
    return events;
}

} // namespace platform::window
