/*
 * Converts each window event polled from the platform into a StageEvent, in poll order. Every
 * event copies the same fields whatever its kind: key, scroll delta, position, time and text.
 * Fields that do not apply to a kind therefore carry whatever the window event held. Focus loss
 * becomes resignActive.
 */
#include "engine/session/StageEvent.h"

#include "platform/window/WindowEvent.h"

namespace {

StageEvent::Kind stageKind(platform::window::WindowEventKind kind)
{
    using platform::window::WindowEventKind;
    switch (kind) {
    case WindowEventKind::textInput:
        return StageEvent::Kind::textInput;
    case WindowEventKind::textEditing:
        return StageEvent::Kind::textEditing;
    case WindowEventKind::keyDown:
        return StageEvent::Kind::keyDown;
    case WindowEventKind::scroll:
        return StageEvent::Kind::scroll;
    case WindowEventKind::pointerDown:
        return StageEvent::Kind::pointerDown;
    case WindowEventKind::pointerMoved:
        return StageEvent::Kind::pointerMoved;
    case WindowEventKind::pointerUp:
        return StageEvent::Kind::pointerUp;
    case WindowEventKind::focusLost:
        return StageEvent::Kind::resignActive;
    case WindowEventKind::quit:
        return StageEvent::Kind::quit;
    }
    // Reached only for a value outside the listed enumerators, which is treated as quit.
    return StageEvent::Kind::quit;
}

StageEvent stageEvent(const platform::window::TimedWindowEvent& timed)
{
    const platform::window::WindowEvent& event = timed.event;
    // ofKind sets the kind; the fields below are then copied unconditionally.
    StageEvent stage = StageEvent::ofKind(stageKind(event.kind));
    stage.key = {event.scancode, event.commandModifier, event.isRepeat};
    stage.scrollingDeltaY = event.scrollingDeltaY;
    stage.x = event.x;
    stage.y = event.y;
    stage.time = timed.time;
    stage.text = event.text;
    return stage;
}

} // namespace

std::vector<StageEvent> pollStageEvents()
{
    std::vector<StageEvent> events;
    // Each polled event yields exactly one StageEvent; none is dropped or merged.
    for (const platform::window::TimedWindowEvent& event : platform::window::pollTimedEvents()) {
        events.push_back(stageEvent(event));
    }
    return events;
}
