#pragma once

// Input for tests, queued in SDL as the window system's own would be: each event stamped with
// when it happened, so that a script can play input that the program handles later.

#include "platform/window/WindowEvent.h"

#include <chrono>

// Queues a pointer press, move or release at the event's location, stamped `age` before now.
// False, with SDL's reason in the test's failure, when SDL's event layer does not take it.
bool queuePointerEvent(const platform::window::WindowEvent& event, std::chrono::milliseconds age);
