#pragma once

// What the drawing layer's own sources share about a canvas: its Cairo context, and paths and
// paints in Cairo's terms. Nothing outside platform/draw includes it.

#include "platform/draw/Canvas.h"

#include <cairo.h>
#include <pango/pango-font.h>

namespace platform::draw {

struct CanvasAccess {
    // None for a canvas that is not valid.
    static cairo_t* context(Canvas& canvas);
    // A canvas that draws into the context, which it then owns.
    static Canvas drawingInto(cairo_t* context, std::uint32_t width, std::uint32_t height);
};

// Cairo's ARGB32 words of straight r, g, b, a pixels, rows without padding.
std::vector<std::uint8_t> premultipliedCopy(const image::RGBA8Image& image);

// Adds the path to the context's current path, in the context's current coordinates.
void appendPath(cairo_t* context, const Path& path);
// Makes the paint the context's source; a gradient's unit points refer to `frame`.
void setPaint(cairo_t* context, const Paint& paint, const Rect& frame);

// The family, weight and size of the font, `size` standing for its own.
void setFontDescription(PangoFontDescription* description, const Font& font, double size);

// The symbol drawing behind Canvas::drawSymbol.
void drawSymbolInto(cairo_t* context, std::string_view name, const Rect& frame, const Color& color,
                    FontWeight weight);
// The shadow behind Canvas::drawWithShadow.
void drawShadowInto(Canvas& canvas, const DropShadow& shadow, const Rect& frame,
                    const std::function<void(Canvas&)>& drawContent);
// The cached images behind Canvas::drawImage.
void drawCachedImageInto(cairo_t* context, const std::shared_ptr<const image::RGBA8Image>& image,
                         const Rect& placed, const Rect& visible);

} // namespace platform::draw
