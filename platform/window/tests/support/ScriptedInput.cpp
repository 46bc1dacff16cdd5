/*
 * Turns a pointer event into an SDL mouse event and adds it straight to SDL's queue, with a
 * timestamp set back by the given age, so the program later reads it as input that happened
 * earlier.
 */
#include "ScriptedInput.h"

#include <SDL.h>

bool queuePointerEvent(const platform::window::WindowEvent& event, std::chrono::milliseconds age)
{
    using platform::window::WindowEventKind;
    SDL_Event queued{};
    const auto x = static_cast<Sint32>(event.x);
    const auto y = static_cast<Sint32>(event.y);
    switch (event.kind) {
    case WindowEventKind::pointerMoved:
        queued.type = SDL_MOUSEMOTION;
        queued.motion.x = x;
        queued.motion.y = y;
        break;
    case WindowEventKind::pointerDown:
    case WindowEventKind::pointerUp:
        queued.type =
            event.kind == WindowEventKind::pointerDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        queued.button.button = SDL_BUTTON_LEFT;
        queued.button.x = x;
        queued.button.y = y;
        break;
    // Any other kind is refused before anything reaches SDL's queue.
    default:
        return false;
    }
    // SDL_PushEvent would stamp the event now; adding it to the queue keeps the stamp given.
    queued.common.timestamp = SDL_GetTicks() - static_cast<Uint32>(age.count());
    // SDL_PeepEvents returns how many events it added, or a negative number on error, so only 1
    // means queued.
    return SDL_PeepEvents(&queued, 1, SDL_ADDEVENT, 0, 0) == 1;
}
