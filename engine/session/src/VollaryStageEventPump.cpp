/*
 * Drains the platform's pending timed window events and converts each one, in order, into a stage
 * event.
 */
#include "engine/session/VollaryStageEvent.h"

#include "platform/window/WindowEvent.h"

namespace {

// Maps the kinds one to one, except focusLost, which becomes resignActive. A value outside the
// listed enumerators falls through to quit.
VollaryStageEvent::Kind stageKind(platform::window::WindowEventKind kind)
{
    using platform::window::WindowEventKind;
    switch (kind) {
    case WindowEventKind::textInput:
        return VollaryStageEvent::Kind::textInput;
    case WindowEventKind::textEditing:
        return VollaryStageEvent::Kind::textEditing;
    case WindowEventKind::keyDown:
        return VollaryStageEvent::Kind::keyDown;
    case WindowEventKind::scroll:
        return VollaryStageEvent::Kind::scroll;
    case WindowEventKind::pointerDown:
        return VollaryStageEvent::Kind::pointerDown;
    case WindowEventKind::pointerMoved:
        return VollaryStageEvent::Kind::pointerMoved;
    case WindowEventKind::pointerUp:
        return VollaryStageEvent::Kind::pointerUp;
    case WindowEventKind::focusLost:
        return VollaryStageEvent::Kind::resignActive;
    case WindowEventKind::quit:
        return VollaryStageEvent::Kind::quit;
    }
    return VollaryStageEvent::Kind::quit;
}

// Copies every field whatever the kind, so fields that do not apply to a kind carry whatever the
// window event held. Consumers should read only the fields their kind uses.
VollaryStageEvent stageEvent(const platform::window::TimedWindowEvent& timed)
{
    const platform::window::WindowEvent& event = timed.event;
    VollaryStageEvent stage = VollaryStageEvent::ofKind(stageKind(event.kind));
    stage.key = {event.scancode, event.commandModifier, event.isRepeat};
    stage.scrollingDeltaY = event.scrollingDeltaY;
    stage.x = event.x;
    stage.y = event.y;
    stage.time = timed.time;
    stage.text = event.text;
    return stage;
}

} // namespace

// Returns an empty vector when nothing is pending, and keeps the order pollTimedEvents gives.
std::vector<VollaryStageEvent> pollStageEvents()
{
    std::vector<VollaryStageEvent> events;
    for (const platform::window::TimedWindowEvent& event : platform::window::pollTimedEvents()) {
        events.push_back(stageEvent(event));
    }
    return events;
}
