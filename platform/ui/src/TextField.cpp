/*
 * Draws a text field as a fixed-size row: text before the caret, any marked composition, the caret
 * when focused and text after it, then a spacer; an empty field shows the placeholder instead.
 * Focus switches the border to the accent colour at double width.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/View.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

namespace {

constexpr double horizontalInset = 6;
constexpr double verticalInset = 4;
constexpr double cornerRadius = 5;
constexpr double caretWidth = 1.5;
constexpr double markedTextOpacity = 0.22;
constexpr Color focusRing{10 / 255.0, 132 / 255.0, 1, 1};

double lineHeight(const Font& font)
{
    // Line height is 1.3 times the font size: at 13 points it is 16.9, which makes the field 24.9
    // tall with its insets.
    return font.size * 1.3;
}

View caret(const Font& font, Color color)
{
    return shape(Shape::rectangle(), color)
        .frame(caretWidth, lineHeight(font))
        .tag(TextFieldTags::caret);
}

View composedText(const std::string& composition, const TextFieldStyle& style)
{
    // Marked text sits on a highlight until the input method commits it.
    return text(composition, style.font, style.textColor, TextFit::naturalWidth)
        .background(Shape::roundedRectangle(2), style.textColor.opacity(markedTextOpacity))
        .tag(TextFieldTags::composition);
}

std::vector<View> fieldContents(const TextFieldState& state, const TextFieldStyle& style)
{
    std::vector<View> contents;
    // A field being composed is not empty even without committed text, so the placeholder never
    // covers marked text.
    const bool isEmpty = state.text().empty() && !state.isComposing();
    if (isEmpty) {
        if (state.isFocused()) {
            // The focused caret is placed ahead of the placeholder text.
            contents.push_back(caret(style.font, style.textColor));
        }
        contents.push_back(text(style.placeholder, style.font, style.placeholderColor)
                               .tag(TextFieldTags::placeholder));
        return contents;
    }
    if (!state.textBeforeCaret().empty()) {
        contents.push_back(text(std::string(state.textBeforeCaret()), style.font, style.textColor));
    }
    if (state.isComposing()) {
        // Marked text sits at the caret, just before it, splitting the committed text.
        contents.push_back(composedText(state.composition(), style));
    }
    if (state.isFocused()) {
        contents.push_back(caret(style.font, style.textColor));
    }
    if (!state.textAfterCaret().empty()) {
        contents.push_back(text(std::string(state.textAfterCaret()), style.font, style.textColor));
    }
    return contents;
}

} // namespace

View textField(const TextFieldState& state, const TextFieldStyle& style,
               std::function<void()> onPress)
{
    std::vector<View> contents = fieldContents(state, style);
    contents.push_back(spacer());
    const Shape border = Shape::roundedRectangle(cornerRadius);
    const double height = lineHeight(style.font) + 2 * verticalInset;
    // The whole padded, framed and bordered row becomes one button that calls onPress.
    return horizontalStack(VerticalAlignment::center, 0, std::move(contents))
        .padding(horizontalInset, 0)
        .frame(style.width, height)
        .background(border, Colors::white.opacity(0.06))
        .border(border, state.isFocused() ? focusRing : Colors::gray.opacity(0.6),
                state.isFocused() ? 2 : 1)
        .button(std::move(onPress))
        .tag(TextFieldTags::field);
}

} // namespace platform::ui
