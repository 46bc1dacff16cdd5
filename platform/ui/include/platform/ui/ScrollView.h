#pragma once

// A vertical scroll view: content taller than the room its view is given shows through that
// room, moved by the wheel (ViewLayout::scroll). Views are rebuilt for every change, so the
// position lives outside them, in a ScrollPosition that the owner keeps from one layout to the
// next.

#include "platform/ui/View.h"

#include <memory>

namespace platform::ui {

enum class ScrollIndicators { hidden, shown };

struct ScrollPosition {
    // How far the content is moved up, in points; a layout holds it between the top and the
    // end of the content.
    double offset = 0;
};

// The view takes the width its content takes and, of the height it is offered, no more than
// its content needs. An empty position pointer starts a fresh one at the top.
View verticalScrollView(View content, std::shared_ptr<ScrollPosition> position,
                        ScrollIndicators indicators = ScrollIndicators::shown);

} // namespace platform::ui
