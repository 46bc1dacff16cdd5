#pragma once

// Input sent through the X server to the process's SDL window, as a user's keyboard and mouse
// send it: SDL's own keyboard state follows it as it queues the events, unlike events put into
// SDL's queue directly.

// The pointer moved to (x, y) in the window, Control pressed, the wheel turned one line away
// from the user and Control released, all sent at once, so that the program reads them in one
// batch. False when there is no SDL window on an X display.
bool sendControlWheelThroughWindowSystem(int x, int y);

// The process's SDL window resized to width × height by the X server itself, as a window
// system without a window manager lets any client do, whatever minimum SDL was given. False
// when there is no SDL window on an X display.
bool resizeThroughWindowSystem(unsigned width, unsigned height);
