#include "platform/draw/Canvas.h"

#include <cairo.h>
#include <limits>
#include <pango/pangocairo.h>

namespace platform::draw {

namespace {

// Larger bitmaps are refused rather than allocated.
constexpr std::uint32_t maximumCanvasDimension = 16384;

PangoWeight pangoWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular:
        return PANGO_WEIGHT_NORMAL;
    case FontWeight::bold:
        return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy:
        return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const
    {
        pango_font_description_free(description);
    }
};

struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;
using Layout = std::unique_ptr<PangoLayout, ObjectDeleter>;

FontDescription makeFontDescription(const Font& font)
{
    FontDescription description(pango_font_description_new());
    pango_font_description_set_family(description.get(), font.family.c_str());
    pango_font_description_set_weight(description.get(), pangoWeight(font.weight));
    pango_font_description_set_absolute_size(description.get(), font.pixelSize * PANGO_SCALE);
    return description;
}

Layout makeLayout(cairo_t* context, std::string_view text, const Font& font)
{
    Layout layout(pango_cairo_create_layout(context));
    const FontDescription description = makeFontDescription(font);
    pango_layout_set_font_description(layout.get(), description.get());
    const auto length =
        static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    pango_layout_set_text(layout.get(), text.data(), length);
    return layout;
}

} // namespace

struct Canvas::Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;

    ~Surface()
    {
        if (context != nullptr) {
            cairo_destroy(context);
        }
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
    }
};

Canvas::Canvas(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > maximumCanvasDimension ||
        height > maximumCanvasDimension) {
        return;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    if (stride != static_cast<int>(width * 4)) {
        return;
    }
    pixels_.assign(std::size_t{width} * height * 4, 0);
    auto surface = std::make_unique<Surface>();
    surface->surface = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32,
                                                           static_cast<int>(width),
                                                           static_cast<int>(height), stride);
    if (cairo_surface_status(surface->surface) != CAIRO_STATUS_SUCCESS) {
        pixels_.clear();
        return;
    }
    surface->context = cairo_create(surface->surface);
    if (cairo_status(surface->context) != CAIRO_STATUS_SUCCESS) {
        pixels_.clear();
        return;
    }
    width_ = width;
    height_ = height;
    surface_ = std::move(surface);
}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

bool Canvas::isValid() const
{
    return surface_ != nullptr;
}

void Canvas::strokeRectangle(const Rect& rect, double lineWidth, const Color& color)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = surface_->context;
    cairo_save(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(context, lineWidth);
    cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
    cairo_stroke(context);
    cairo_restore(context);
}

TextExtent Canvas::measureText(std::string_view text, const Font& font) const
{
    if (!isValid()) {
        return {};
    }
    const Layout layout = makeLayout(surface_->context, text, font);
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE,
            static_cast<double>(logical.height) / PANGO_SCALE,
            static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE};
}

void Canvas::fillText(std::string_view text, const Font& font, const Color& color,
                      Point baselineOrigin)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = surface_->context;
    const Layout layout = makeLayout(context, text, font);
    const double baseline =
        static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
    cairo_save(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(context, baselineOrigin.x, baselineOrigin.y - baseline);
    pango_cairo_show_layout(context, layout.get());
    cairo_restore(context);
}

std::span<const std::uint8_t> Canvas::pixels() const
{
    if (!isValid()) {
        return {};
    }
    cairo_surface_flush(surface_->surface);
    return pixels_;
}

} // namespace platform::draw
