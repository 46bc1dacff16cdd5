#include "platform/window/TextInput.h"

#include <SDL.h>

namespace platform::window {

void startTextInput(const TextInputArea& area)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    // Long compositions (whole phrases of an input method) arrive whole instead of cut at the
    // event's fixed buffer.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_Rect rect{area.x, area.y, area.width, area.height};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
}

void stopTextInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_StopTextInput();
}

bool isTextInputActive()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsTextInputActive() == SDL_TRUE;
}

} // namespace platform::window
