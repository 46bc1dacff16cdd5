#pragma once

// An on/off switch: a capsule track with a round knob at its trailing end while on. It only
// shows `isOn`; a press asks `onChange` for the opposite value, and the owner decides whether
// the switch then shows it.

#include "platform/ui/View.h"

#include <functional>

namespace platform::ui {

struct SwitchTags {
    static constexpr const char* track = "switch";
    static constexpr const char* knob = "switch.knob";
};

View toggleSwitch(bool isOn, std::function<void(bool)> onChange, Color onColor = Colors::green);

} // namespace platform::ui
