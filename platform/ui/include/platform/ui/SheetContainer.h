#pragma once

// The frame of a modal sheet: a title bar with the sheet's title and its confirming toolbar
// button, the content below it, on the dark sheet background and at least a minimum size.
// Present it with View::sheet.

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

struct SheetToolbarButton {
    std::string title;
    std::function<void()> action;
};

struct SheetContainerStyle {
    std::string title;
    // Trailing in the title bar, drawn as the prominent button.
    std::optional<SheetToolbarButton> confirmationAction;
    Size minimumSize;
};

struct SheetContainerTags {
    static constexpr const char* sheet = "sheet";
    static constexpr const char* confirmationAction = "sheet.confirmationAction";
};

View sheetContainer(SheetContainerStyle style, View content);

} // namespace platform::ui
