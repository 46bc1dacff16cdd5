/*
 * Builds a sheet: a title bar holding a headline title, a spacer and an optional prominent
 * confirmation button sits above the content and a trailing spacer, in a stack given a minimum
 * size, a rounded dark background and the sheet tag.
 */
#include "platform/ui/SheetContainer.h"

#include "platform/ui/BorderedButton.h"
#include "platform/ui/View.h"

#include <utility>
#include <vector>

namespace platform::ui {

namespace {

constexpr double titleBarHorizontalInset = 16;
constexpr double titleBarVerticalInset = 10;
constexpr double containerSheetCornerRadius = 12;
constexpr Color containerSheetBackground{30 / 255.0, 30 / 255.0, 32 / 255.0, 1};
constexpr Color accent{10 / 255.0, 132 / 255.0, 1, 1};

} // namespace

View sheetContainer(SheetContainerStyle style, View content)
{
    std::vector<View> titleBar{text(std::move(style.title), Font::headline(), Colors::primary),
                               spacer()};
    // Without a confirmation action the title bar holds only the title and the spacer.
    if (style.confirmationAction.has_value()) {
        titleBar.push_back(borderedButton(std::move(style.confirmationAction->title),
                                          {Font::body(), ButtonProminence::prominent, accent},
                                          std::move(style.confirmationAction->action))
                               .tag(SheetContainerTags::confirmationAction));
    }
    // The stack places its children with no gap; only the title bar is padded, by the horizontal
    // and vertical title insets.
    return verticalStack(HorizontalAlignment::center, 0,
                         {horizontalStack(VerticalAlignment::center, 8, std::move(titleBar))
                              .padding(titleBarHorizontalInset, titleBarVerticalInset),
                          std::move(content), spacer()})
        .minimumFrame(style.minimumSize.width, style.minimumSize.height)
        .background(Shape::roundedRectangle(containerSheetCornerRadius), containerSheetBackground)
        .tag(SheetContainerTags::sheet);
}

} // namespace platform::ui
