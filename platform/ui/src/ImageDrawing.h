#pragma once

// Bitmaps drawn into frames. The views hold straight-alpha pixels and Cairo draws premultiplied
// ones, so the few bitmaps drawn last are kept converted: a camera frame that stays on screen
// over many redraws is converted once, not on every draw.

#include "platform/image/RGBA8Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cairo.h>
#include <memory>

namespace platform::ui {

void drawImage(cairo_t* context, const std::shared_ptr<const image::RGBA8Image>& pixels,
               ContentMode mode, const Rect& frame);

} // namespace platform::ui
