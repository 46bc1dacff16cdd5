#include "engine/session/VollaryStageEvent.h"

#include "platform/window/WindowEvent.h"

namespace {

VollaryStageEvent::Kind stageKind(platform::window::WindowEventKind kind)
{
    using platform::window::WindowEventKind;
    switch (kind) {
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

VollaryStageEvent stageEvent(const platform::window::WindowEvent& event)
{
    VollaryStageEvent stage = VollaryStageEvent::ofKind(stageKind(event.kind));
    stage.key = {event.scancode, event.commandModifier, event.isRepeat};
    stage.scrollingDeltaY = event.scrollingDeltaY;
    stage.x = event.x;
    stage.y = event.y;
    return stage;
}

} // namespace

std::vector<VollaryStageEvent> pollStageEvents()
{
    std::vector<VollaryStageEvent> events;
    for (const platform::window::WindowEvent& event : platform::window::pollEvents()) {
        events.push_back(stageEvent(event));
    }
    return events;
}
