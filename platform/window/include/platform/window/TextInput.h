#pragma once

// Text input from the keyboard and the system's input methods. While it is on, typing arrives
// as textInput events and compositions in progress as textEditing events (WindowEvent.h); the
// input method places its candidate window beside the area given here.

namespace platform::window {

struct TextInputArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Both do nothing while SDL's video layer has not been started (no window yet).
void startTextInput(const TextInputArea& area);
void stopTextInput();
bool isTextInputActive();

} // namespace platform::window
