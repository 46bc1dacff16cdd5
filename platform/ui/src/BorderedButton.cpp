/*
 * Builds a bordered button: a natural-width title padded in proportion to its font size (12 by 4.5
 * points at 15 points) on a rounded bezel, running the action when pressed.
 */
#include "platform/ui/BorderedButton.h"

#include "platform/ui/View.h"

#include <utility>

namespace platform::ui {

namespace {

constexpr double bezelCornerRadius = 5;
constexpr double standardBezelOpacity = 0.14;

} // namespace

View borderedButton(std::string title, const BorderedButtonStyle& style,
                    std::function<void()> action)
{
    const bool isProminent = style.prominence == ButtonProminence::prominent;
    const Color titleColor = isProminent ? Colors::white : style.tint;
    // A prominent button fills the bezel with the tint under a white title.
    const Color bezel = isProminent ? style.tint : Colors::white.opacity(standardBezelOpacity);
    // The bezel grows with the title's font, as the system's controls do.
    return text(std::move(title), style.font, titleColor, TextFit::naturalWidth)
        .padding(style.font.size * 0.8, style.font.size * 0.3)
        .background(Shape::roundedRectangle(bezelCornerRadius), bezel)
        .button(std::move(action));
}

} // namespace platform::ui
