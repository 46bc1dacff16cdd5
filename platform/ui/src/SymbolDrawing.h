#pragma once

// The vector drawings behind the symbol views.

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cairo.h>
#include <string_view>

namespace platform::ui {

// The box a symbol takes at a font's size, like a glyph of that size.
Size symbolSize(std::string_view name, const Font& font);
// Draws the symbol to fill `frame`; an unknown name draws nothing.
void drawSymbol(cairo_t* context, std::string_view name, const Rect& frame, Color color,
                FontWeight weight);

} // namespace platform::ui
