#pragma once

// What the window system reports, in the program's own terms rather than SDL's: keys by their
// physical position, the scroll wheel, the primary pointer button and its motion, losing the
// focus and the request to quit, and the text that typing produces, committed or still being
// composed by an input method (TextInput.h turns text input on and off).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::window {

enum class WindowEventKind {
    keyDown,
    scroll,
    pointerDown,
    pointerMoved,
    pointerUp,
    focusLost,
    quit,
    // Text the keyboard or an input method committed, in `text`.
    textInput,
    // The text an input method is composing, in `text` (empty when the composition ended
    // without committing); not part of the edited text until a textInput commits it.
    textEditing,
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::quit;
    // Key presses: the key's position on the keyboard as a USB HID usage, so that the same key
    // is reported whatever the keyboard layout.
    std::int32_t scancode = 0;
    // Key presses and wheel turns: the platform's shortcut modifier is held (Control or the
    // Super key here).
    bool commandModifier = false;
    // Key presses: sent again while the key is held down.
    bool isRepeat = false;
    // Scrolling: positive when the wheel turns away from the user, in lines, whichever way the
    // system's scroll direction setting points.
    float scrollingDeltaY = 0;
    // Pointer and scroll events: the pointer in window coordinates, origin at the top-left
    // corner.
    double x = 0;
    double y = 0;
    // Text events: UTF-8.
    std::string text{};
    // Composition: where the input method's cursor stands in `text` and how many characters
    // it has selected from there, both counted in code points.
    std::int32_t compositionCursor = 0;
    std::int32_t compositionSelectionLength = 0;

    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// The events queued for every window of the process since the last call; none while SDL's
// event layer has not been started. Pumping also lets SDL do its own pending work (a game
// controller's rumble ends on time only while events are pumped).
std::vector<WindowEvent> pollEvents();

// An event with when the window system queued it, on the steady clock, so that input handled
// late (after a slow frame) keeps its own pace.
struct TimedWindowEvent {
    WindowEvent event;
    std::chrono::steady_clock::time_point time;
};

// As pollEvents, with the times of the events.
std::vector<TimedWindowEvent> pollTimedEvents();

} // namespace platform::window
