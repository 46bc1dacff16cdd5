/*
 * Finds the process's SDL window, takes its X connection and window from SDL's window-manager
 * info, and talks to the X server on that connection. It either sends hand-made pointer, key and
 * wheel events with XSendEvent or resizes the window with XResizeWindow, then syncs so the server
 * has handled them.
 */
#include "WindowSystemInput.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <optional>

namespace {

// X's wheel turned away from the user.
constexpr unsigned wheelUpButton = 4;
// SDL numbers its windows from 1; a test's process has few.
constexpr Uint32 highestWindowID = 64;

// Returns the SDL window with the lowest id from 1 to highestWindowID, or null when there is none;
// a window with a higher id is never found.
SDL_Window* firstWindow()
{
    for (Uint32 id = 1; id <= highestWindowID; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            return window;
        }
    }
    return nullptr;
}

// SDL's own X connection and window id, so the sent events arrive on the connection SDL reads.
struct Target {
    Display* display = nullptr;
    Window window = 0;
};

void sendKey(const Target& target, int type, unsigned state)
{
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = target.display;
    event.xkey.window = target.window;
    event.xkey.root = DefaultRootWindow(target.display);
    event.xkey.time = CurrentTime;
    event.xkey.state = state;
    // Always Left Control's keycode on this display. The state holds the modifiers down before the
    // event, so the press carries 0 and the release carries ControlMask.
    event.xkey.keycode = XKeysymToKeycode(target.display, XK_Control_L);
    event.xkey.same_screen = True;
    XSendEvent(target.display, target.window, True,
               type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

void sendButton(const Target& target, int type, int x, int y)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = target.display;
    event.xbutton.window = target.window;
    event.xbutton.root = DefaultRootWindow(target.display);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.state = ControlMask;
    event.xbutton.button = wheelUpButton;
    event.xbutton.same_screen = True;
    XSendEvent(target.display, target.window, True,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}

void sendMotion(const Target& target, int x, int y)
{
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = target.display;
    event.xmotion.window = target.window;
    event.xmotion.root = DefaultRootWindow(target.display);
    event.xmotion.time = CurrentTime;
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.same_screen = True;
    XSendEvent(target.display, target.window, True, PointerMotionMask, &event);
}

std::optional<Target> firstWindowTarget()
{
    SDL_Window* window = firstWindow();
    // SDL_GetWindowWMInfo needs the version field set to the SDL version compiled against, which
    // SDL_VERSION fills in.
    SDL_SysWMinfo information;
    SDL_VERSION(&information.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &information) != SDL_TRUE ||
        information.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return Target{information.info.x11.display, information.info.x11.window};
}

} // namespace

bool sendControlWheelThroughWindowSystem(int x, int y)
{
    const std::optional<Target> found = firstWindowTarget();
    if (!found) {
        return false;
    }
    const Target target = *found;
    // Order matters: the pointer moves first so that the wheel lands at (x, y), and Control goes
    // down before the wheel and up after it.
    sendMotion(target, x, y);
    sendKey(target, KeyPress, 0);
    sendButton(target, ButtonPress, x, y);
    sendButton(target, ButtonRelease, x, y);
    sendKey(target, KeyRelease, ControlMask);
    // Through the server and back before SDL next reads its connection.
    XSync(target.display, False);
    return true;
}

bool resizeThroughWindowSystem(unsigned width, unsigned height)
{
    const std::optional<Target> target = firstWindowTarget();
    if (!target) {
        return false;
    }
    // The X server applies the size itself when no window manager intervenes; XSync waits until it
    // has.
    XResizeWindow(target->display, target->window, width, height);
    XSync(target->display, False);
    return true;
}
