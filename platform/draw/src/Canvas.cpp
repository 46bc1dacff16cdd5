#include "platform/draw/Canvas.h"

#include <cairo.h>
#include <cmath>
#include <cstring>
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

bool fitsCanvasLimits(std::uint32_t width, std::uint32_t height)
{
    return width != 0 && height != 0 && width <= maximumCanvasDimension &&
           height <= maximumCanvasDimension;
}

// Whether the bytes hold every row the layout promises, as Cairo reads them.
bool isWellFormed(const PremultipliedPixels& image)
{
    if (!fitsCanvasLimits(image.width, image.height) ||
        image.bytesPerRow < std::uint64_t{image.width} * 4 || image.bytesPerRow % 4 != 0) {
        return false;
    }
    const std::uint64_t needed =
        std::uint64_t{image.height - 1} * image.bytesPerRow + std::uint64_t{image.width} * 4;
    return image.bytes.size() >= needed;
}

// A rectangle with a positive, finite size and position; any other would leave the context's
// transformation singular, an error Cairo never clears.
bool isDrawableArea(const Rect& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height) && rect.width > 0 && rect.height > 0;
}

std::uint32_t premultiplied(std::uint32_t component, std::uint32_t alpha)
{
    return (component * alpha + 127) / 255;
}

// Cairo's ARGB32 words of straight r, g, b, a pixels, rows without padding.
std::vector<std::uint8_t> premultipliedCopy(const image::RGBA8Image& image)
{
    std::vector<std::uint8_t> bytes(image.pixels.size());
    for (std::size_t offset = 0; offset < image.pixels.size(); offset += 4) {
        const std::uint8_t* source = image.pixels.data() + offset;
        const std::uint32_t alpha = source[3];
        const std::uint32_t word = alpha << 24 | premultiplied(source[0], alpha) << 16 |
                                   premultiplied(source[1], alpha) << 8 |
                                   premultiplied(source[2], alpha);
        std::memcpy(bytes.data() + offset, &word, 4);
    }
    return bytes;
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
    m_pixels.assign(std::size_t{width} * height * 4, 0);
    auto surface = std::make_unique<Surface>();
    surface->surface = cairo_image_surface_create_for_data(m_pixels.data(), CAIRO_FORMAT_ARGB32,
                                                           static_cast<int>(width),
                                                           static_cast<int>(height), stride);
    if (cairo_surface_status(surface->surface) != CAIRO_STATUS_SUCCESS) {
        m_pixels.clear();
        return;
    }
    surface->context = cairo_create(surface->surface);
    if (cairo_status(surface->context) != CAIRO_STATUS_SUCCESS) {
        m_pixels.clear();
        return;
    }
    m_width = width;
    m_height = height;
    m_surface = std::move(surface);
}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

bool Canvas::isValid() const
{
    return m_surface != nullptr;
}

void Canvas::fill(const Color& color)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = m_surface->context;
    cairo_save(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_paint(context);
    cairo_restore(context);
}

bool Canvas::drawImage(const PremultipliedPixels& image, const Rect& destination)
{
    if (!isValid() || !isWellFormed(image) || !isDrawableArea(destination)) {
        return false;
    }
    // Cairo only reads a source surface.
    auto* const data = const_cast<std::uint8_t*>(image.bytes.data());
    cairo_surface_t* const source = cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.bytesPerRow));
    // A source in error would put the canvas's context in error for good.
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return false;
    }
    cairo_t* const context = m_surface->context;
    cairo_save(context);
    // The path is fixed in canvas pixels before the image's own scale applies.
    cairo_rectangle(context, destination.x, destination.y, destination.width, destination.height);
    cairo_translate(context, destination.x, destination.y);
    cairo_scale(context, destination.width / image.width, destination.height / image.height);
    cairo_set_source_surface(context, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_fill(context);
    cairo_restore(context);
    const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(source);
    return drawn;
}

bool Canvas::drawImage(const image::RGBA8Image& image, const Rect& destination)
{
    if (!image.isValid() || !fitsCanvasLimits(image.width, image.height)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = premultipliedCopy(image);
    return drawImage(PremultipliedPixels{bytes, image.width, image.height, image.width * 4},
                     destination);
}

void Canvas::strokeRectangle(const Rect& rect, double lineWidth, const Color& color)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = m_surface->context;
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
    const Layout layout = makeLayout(m_surface->context, text, font);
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
    cairo_t* const context = m_surface->context;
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
    cairo_surface_flush(m_surface->surface);
    return m_pixels;
}

} // namespace platform::draw
