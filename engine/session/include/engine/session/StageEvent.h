#pragma once

// What the window system tells the stage and the shell: keys by their physical position,
// the scroll wheel, the pointer in window points, losing the focus and the request to quit.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct StageKeyEvent {
    // The key's position on the keyboard, as a USB HID usage, so that the same key acts
    // whatever the keyboard layout.
    std::int32_t scancode = 0;
    // The platform's shortcut modifier is held (Control or the Super key here).
    bool commandModifier = false;
    // Sent again while the key is held down.
    bool isRepeat = false;
};

struct StageEvent {
    enum class Kind {
        keyDown,
        scroll,
        pointerDown,
        pointerMoved,
        pointerUp,
        resignActive,
        quit,
        // Typed text, committed or still composed by an input method, in `text`.
        textInput,
        textEditing,
    };

    static StageEvent ofKind(Kind kind)
    {
        StageEvent event;
        event.kind = kind;
        return event;
    }

    Kind kind = Kind::quit;
    StageKeyEvent key;
    // Positive when the wheel turns away from the user, in lines.
    float scrollingDeltaY = 0;
    // The pointer in window points, origin at the top-left corner; for scrolling, where the
    // pointer stands over the window.
    double x = 0;
    double y = 0;
    // When the window system queued the event; none for events made by the program itself,
    // which count as happening when they are handled.
    std::optional<std::chrono::steady_clock::time_point> time;
    // Text events: UTF-8; empty when a composition ended without committing.
    std::string text{};
};

// The events the window system has queued since the last call (platform/window's pump, which
// also lets the window system do its own pending work, such as ending a controller's rumble).
std::vector<StageEvent> pollStageEvents();
