#pragma once

// Drop shadows: the content drawn once into an alpha mask the size of its frame and the blur's
// reach, blurred, filled with the shadow's colour under the content, then the content itself.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cairo.h>
#include <functional>

namespace platform::ui {

struct DropShadow {
    Color color;
    double radius = 0; // points
    double x = 0;      // points
    double y = 0;      // points
};

// `drawContent` draws the view into the context it is given; it runs twice. Content beyond its
// frame by more than the blur's reach casts no shadow.
void drawWithShadow(cairo_t* context, const DropShadow& shadow, const Rect& frame,
                    const std::function<void(cairo_t*)>& drawContent);

} // namespace platform::ui
