#include "engine/session/VollaryStageEvent.h"

#include <SDL.h>

namespace {

VollaryStageEvent pointerEvent(VollaryStageEvent::Kind kind, std::int32_t x, std::int32_t y)
{
    VollaryStageEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    return event;
}

} // namespace

std::vector<VollaryStageEvent> pollStageEvents()
{
    std::vector<VollaryStageEvent> events;
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            events.push_back(VollaryStageEvent::ofKind(VollaryStageEvent::Kind::quit));
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                events.push_back(VollaryStageEvent::ofKind(VollaryStageEvent::Kind::quit));
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                events.push_back(VollaryStageEvent::ofKind(VollaryStageEvent::Kind::resignActive));
            break;
        case SDL_KEYDOWN: {
            auto key = VollaryStageEvent::ofKind(VollaryStageEvent::Kind::keyDown);
            key.key.scancode = static_cast<std::int32_t>(event.key.keysym.scancode);
            key.key.commandModifier = (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
            key.key.isRepeat = event.key.repeat != 0;
            events.push_back(key);
            break;
        }
        case SDL_MOUSEWHEEL: {
            auto scroll = VollaryStageEvent::ofKind(VollaryStageEvent::Kind::scroll);
            const float direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            scroll.scrollingDeltaY = event.wheel.preciseY * direction;
            events.push_back(scroll);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                events.push_back(pointerEvent(VollaryStageEvent::Kind::pointerDown, event.button.x,
                                              event.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                events.push_back(pointerEvent(VollaryStageEvent::Kind::pointerUp, event.button.x,
                                              event.button.y));
            break;
        case SDL_MOUSEMOTION:
            events.push_back(pointerEvent(VollaryStageEvent::Kind::pointerMoved, event.motion.x,
                                          event.motion.y));
            break;
        default:
            break;
        }
    }
    return events;
}
