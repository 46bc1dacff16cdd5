#pragma once

// Paths of the view layer's shapes in a frame, and filling them with a paint.

#include "platform/ui/Geometry.h"
#include "platform/ui/Shape.h"

#include <cairo.h>

namespace platform::ui {

// A rounded rectangle whose corners begin this many radii before the corner.
inline constexpr double continuousCornerExtent = 1.28;

void appendShapePath(cairo_t* context, Shape shape, const Rect& frame);
void setPaint(cairo_t* context, const Paint& paint, const Rect& frame);
void fillShape(cairo_t* context, Shape shape, const Paint& paint, const Rect& frame);
void strokeShape(cairo_t* context, Shape shape, Color color, double lineWidth, const Rect& frame);

} // namespace platform::ui
