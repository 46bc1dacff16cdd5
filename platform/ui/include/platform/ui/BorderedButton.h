#pragma once

// A titled push button on a rounded bezel: the standard bordered look, or the prominent one
// filled with its tint for the main action of a group.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform::ui {

enum class ButtonProminence { standard, prominent };

struct BorderedButtonStyle {
    Font font = Font::body();
    ButtonProminence prominence = ButtonProminence::standard;
    // The fill of a prominent button, the title of a standard one.
    Color tint = Colors::primary;
};

View borderedButton(std::string title, const BorderedButtonStyle& style,
                    std::function<void()> action);

} // namespace platform::ui
