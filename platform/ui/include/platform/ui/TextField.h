#pragma once

// A single-line text field drawn from its TextFieldState: the text with a caret while focused,
// the input method's composition highlighted at the caret, and a placeholder while it is empty.
// Pressing the field runs `onPress`, where its owner gives it the focus and starts text input.

#include "platform/ui/TextFieldState.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform::ui {

struct TextFieldStyle {
    std::string placeholder;
    Font font = Font::body();
    Color textColor = Colors::primary;
    Color placeholderColor = Colors::secondary;
    // The whole field, border included; the text is cut where it runs longer.
    double width = 160;
};

// Parts of a field that layouts report by tag.
struct TextFieldTags {
    static constexpr const char* field = "textField";
    static constexpr const char* caret = "textField.caret";
    static constexpr const char* composition = "textField.composition";
    static constexpr const char* placeholder = "textField.placeholder";
};

View textField(const TextFieldState& state, const TextFieldStyle& style,
               std::function<void()> onPress);

} // namespace platform::ui
