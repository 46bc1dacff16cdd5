/*
 * Wraps a Cairo ARGB32 image surface and its context as a Canvas, over a zeroed buffer that the
 * canvas owns or borrows, or wraps a bare context (CanvasAccess::drawingInto) that records
 * drawing. Every public call first checks isValid and does nothing, or returns empty or false, on
 * an invalid canvas. Most calls bracket their changes with cairo_save and cairo_restore, so only
 * translate, scale, rotate, clip and saveState change the state later calls see. Pictures come in
 * already premultiplied, or as straight RGBA that is premultiplied or, when opaque, copied
 * straight in. Text is drawn through Pango layouts or TextShaper, and pixels and toRGBA8Image read
 * the buffer back.
 */
#include "platform/draw/Canvas.h"

#include "platform/draw/TextShaper.h"

#include "CanvasAccess.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <pango/pangocairo.h>

namespace platform::draw {

namespace {

// Lets a unique_ptr free a Pango font description when it goes out of scope.
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const
    {
        pango_font_description_free(description);
    }
};

// Drops one GObject reference; the layout made by pango_cairo_create_layout is new, and this
// reference is the only one the unique_ptr holds.
struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;
using Layout = std::unique_ptr<PangoLayout, ObjectDeleter>;

// The description takes the font's own size, in the units of the context it is used with.
FontDescription makeFontDescription(const Font& font)
{
    FontDescription description(pango_font_description_new());
    setFontDescription(description.get(), font, font.size);
    return description;
}

// The layout takes its font options and transformation from the Cairo context, so measuring and
// drawing through it follow that context's current matrix.
Layout makeLayout(cairo_t* context, std::string_view text, const Font& font)
{
    Layout layout(pango_cairo_create_layout(context));
    const FontDescription description = makeFontDescription(font);
    pango_layout_set_font_description(layout.get(), description.get());
    // Pango takes an int length, so text longer than INT_MAX bytes is cut at that many bytes.
    const auto length =
        static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    pango_layout_set_text(layout.get(), text.data(), length);
    return layout;
}

// A zero side is refused along with any side above maximumDimension.
bool fitsCanvasLimits(std::uint32_t width, std::uint32_t height)
{
    return width != 0 && height != 0 && width <= Canvas::maximumDimension &&
           height <= Canvas::maximumDimension;
}

// Within the limits, and with rows that Cairo lays out without padding.
bool fitsUnpaddedRows(std::uint32_t width, std::uint32_t height)
{
    // The canvas hands Cairo exactly width * 4 bytes per row, so a width whose Cairo stride would
    // be padded cannot be used over that buffer.
    return fitsCanvasLimits(width, height) &&
           cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width)) ==
               static_cast<int>(width * 4);
}

// Whether the bytes hold every row the layout promises, as Cairo reads them.
bool isWellFormed(const PremultipliedPixels& image)
{
    // A row stride must hold the whole row and be a multiple of 4 bytes, as ARGB32 words need.
    if (!fitsCanvasLimits(image.width, image.height) ||
        image.bytesPerRow < std::uint64_t{image.width} * 4 || image.bytesPerRow % 4 != 0) {
        return false;
    }
    // The last row needs only its pixels, not a full stride: width 10, height 3 and bytesPerRow 48
    // need 2 * 48 + 40 = 136 bytes. height - 1 cannot wrap, because a zero height was refused
    // above.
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

// Whole device pixels: a clip on their edges leaves the pixels inside it as they are drawn.
struct CoveredPixels {
    // Device pixels. x and y may be negative, since the margin is taken off and ink may lie
    // outside the canvas.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Antialiasing reaches into the pixel beside a shape's edge, and text is recorded with the
// recording's own font options, whose hinting may move a glyph by a pixel or so.
constexpr double coveredBoxMargin = 4;

// The device pixels that what drawContent draws under matrix covers, grown by the margin;
// none when it draws nothing. The content is recorded, not drawn, to find them.
std::optional<CoveredPixels> coveredBox(const cairo_matrix_t& matrix, std::uint32_t width,
                                        std::uint32_t height,
                                        const std::function<void(Canvas&)>& drawContent)
{
    // A recording surface with no extents is unbounded, so ink beyond the canvas is still
    // measured.
    cairo_surface_t* const recording =
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* const recorder = cairo_create(recording);
    // The recorder gets the caller's matrix, so the ink extents come out in device pixels.
    cairo_set_matrix(recorder, &matrix);
    {
        // The block ends the recording canvas before the extents are read; its Surface holds only
        // the recorder context and destroys it then.
        Canvas recordingCanvas = CanvasAccess::drawingInto(recorder, width, height);
        drawContent(recordingCanvas);
    }
    double x = 0;
    double y = 0;
    double inkWidth = 0;
    double inkHeight = 0;
    cairo_recording_surface_ink_extents(recording, &x, &y, &inkWidth, &inkHeight);
    const bool isRecorded = cairo_surface_status(recording) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(recording);
    if (!isRecorded) {
        // Without a recording the layer covers the canvas.
        return CoveredPixels{0, 0, static_cast<double>(width), static_cast<double>(height)};
    }
    // The negated tests also treat NaN extents as empty.
    if (!(inkWidth > 0) || !(inkHeight > 0)) {
        return std::nullopt;
    }
    // Ink at x 10.3 with width 5.4 gives left 10 - 4 = 6 and right ceil(15.7) + 4 = 20, so a width
    // of 14.
    const double left = std::floor(x) - coveredBoxMargin;
    const double top = std::floor(y) - coveredBoxMargin;
    return CoveredPixels{left, top, std::ceil(x + inkWidth) + coveredBoxMargin - left,
                         std::ceil(y + inkHeight) + coveredBoxMargin - top};
}

// Checks every alpha byte without stopping early; an empty image counts as opaque.
bool isOpaque(const image::RGBA8Image& image)
{
    bool opaque = true;
    for (std::size_t offset = 3; offset < image.pixels.size(); offset += 4) {
        opaque &= image.pixels[offset] == 255;
    }
    return opaque;
}

// Whether the context draws straight into its own surface, untransformed, unclipped within
// the canvas and laying sources over what is there.
bool drawsStraightIntoWholeSurface(cairo_t* context, cairo_surface_t* surface, std::uint32_t width,
                                   std::uint32_t height)
{
    // A redirected group target, a non-OVER operator or any non-identity matrix rules out writing
    // pixels directly.
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    if (cairo_get_group_target(context) != surface ||
        cairo_get_operator(context) != CAIRO_OPERATOR_OVER || matrix.xx != 1 || matrix.yy != 1 ||
        matrix.xy != 0 || matrix.yx != 0 || matrix.x0 != 0 || matrix.y0 != 0) {
        return false;
    }
    // Only a clip listed as one rectangle spanning 0 to width and 0 to height counts. A clip Cairo
    // cannot list as rectangles reports an error status and counts as clipped.
    cairo_rectangle_list_t* const clip = cairo_copy_clip_rectangle_list(context);
    const bool unclipped = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 &&
                           clip->rectangles[0].x <= 0 && clip->rectangles[0].y <= 0 &&
                           clip->rectangles[0].x + clip->rectangles[0].width >= width &&
                           clip->rectangles[0].y + clip->rectangles[0].height >= height;
    cairo_rectangle_list_destroy(clip);
    return unclipped;
}

} // namespace

// Owns the context and surface it holds. A recording canvas sets only the context, which is still
// destroyed with it.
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

// Null for an invalid canvas.
cairo_t* CanvasAccess::context(Canvas& canvas)
{
    return canvas.isValid() ? canvas.m_surface->context : nullptr;
}

// The canvas has no surface of its own and m_data stays unset, so pixels returns an empty span for
// it.
Canvas CanvasAccess::drawingInto(cairo_t* context, std::uint32_t width, std::uint32_t height)
{
    auto surface = std::make_unique<Canvas::Surface>();
    surface->context = context;
    Canvas canvas(std::move(surface));
    canvas.m_width = width;
    canvas.m_height = height;
    return canvas;
}

Canvas::Canvas(std::unique_ptr<Surface> surface)
    : m_surface(std::move(surface))
{
}

// Starts transparent black. If Cairo refuses the buffer, it is released and the canvas stays
// invalid.
Canvas::Canvas(std::uint32_t width, std::uint32_t height)
{
    if (!fitsUnpaddedRows(width, height)) {
        return;
    }
    m_pixels.assign(std::size_t{width} * height * 4, 0);
    drawInto(m_pixels.data(), width, height);
    if (!isValid()) {
        m_pixels.clear();
    }
}

// Cairo draws into these bytes without copying them, so they must outlive the canvas; only the
// first width * height * 4 bytes are cleared and used.
Canvas::Canvas(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)
{
    if (!fitsUnpaddedRows(width, height) || pixels.size() < std::size_t{width} * height * 4) {
        return;
    }
    std::fill_n(pixels.begin(), std::size_t{width} * height * 4, std::uint8_t{0});
    drawInto(pixels.data(), width, height);
}

// On either Cairo failure the early return leaves m_surface empty. The local Surface then destroys
// what was made, and the canvas stays invalid.
void Canvas::drawInto(std::uint8_t* data, std::uint32_t width, std::uint32_t height)
{
    auto surface = std::make_unique<Surface>();
    surface->surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                            static_cast<int>(height), static_cast<int>(width * 4));
    if (cairo_surface_status(surface->surface) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    surface->context = cairo_create(surface->surface);
    if (cairo_status(surface->context) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    m_width = width;
    m_height = height;
    m_data = data;
    m_surface = std::move(surface);
}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

bool Canvas::isValid() const
{
    return m_surface != nullptr;
}

// Pushes the whole Cairo state, including matrix and clip; each call should be matched by
// restoreState.
void Canvas::saveState()
{
    if (isValid()) {
        cairo_save(m_surface->context);
    }
}

void Canvas::restoreState()
{
    if (isValid()) {
        cairo_restore(m_surface->context);
    }
}

void Canvas::translate(double x, double y)
{
    // Non-finite offsets are ignored without a trace, keeping the matrix invertible.
    if (isValid() && std::isfinite(x) && std::isfinite(y)) {
        cairo_translate(m_surface->context, x, y);
    }
}

void Canvas::scale(double x, double y)
{
    // A scale without an inverse would leave the context in an error Cairo never clears.
    if (isValid() && std::isfinite(x) && std::isfinite(y) && x != 0 && y != 0) {
        cairo_scale(m_surface->context, x, y);
    }
}

void Canvas::rotate(double radians)
{
    if (isValid() && std::isfinite(radians)) {
        cairo_rotate(m_surface->context, radians);
    }
}

// The new clip is intersected with the current one and stays until the enclosing restoreState;
// cairo_clip also clears the path.
void Canvas::clip(const Path& path)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = m_surface->context;
    cairo_new_path(context);
    appendPath(context, path);
    cairo_clip(context);
}

// Paints the whole clip area with the context's current operator; the source change is undone by
// the restore.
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

// paintFrame is the frame that a gradient's unit points refer to; for a plain colour it has no
// effect.
void Canvas::fillPath(const Path& path, const Paint& paint, const Rect& paintFrame)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = m_surface->context;
    cairo_save(context);
    cairo_new_path(context);
    appendPath(context, path);
    setPaint(context, paint, paintFrame);
    cairo_fill(context);
    cairo_restore(context);
}

// Zero, negative and NaN widths draw nothing, because the test is negated rather than written as
// lineWidth <= 0.
void Canvas::strokePath(const Path& path, const Color& color, double lineWidth)
{
    if (!isValid() || !(lineWidth > 0)) {
        return;
    }
    cairo_t* const context = m_surface->context;
    cairo_save(context);
    cairo_new_path(context);
    appendPath(context, path);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(context, lineWidth);
    cairo_stroke(context);
    cairo_restore(context);
}

// The shape's own frame is also the frame the paint spans.
void Canvas::fillRectangle(const Rect& rect, const Paint& paint)
{
    fillPath(Path::rectangle(rect), paint, rect);
}

void Canvas::fillRoundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style,
                                  const Paint& paint)
{
    fillPath(Path::roundedRectangle(rect, cornerRadius, style), paint, rect);
}

void Canvas::fillEllipse(const Rect& bounds, const Paint& paint)
{
    fillPath(Path::ellipse(bounds), paint, bounds);
}

void Canvas::fillShape(Shape shape, const Paint& paint, const Rect& frame)
{
    fillPath(Path::shape(shape, frame), paint, frame);
}

void Canvas::strokeShape(Shape shape, const Color& color, double lineWidth, const Rect& frame)
{
    strokePath(Path::shape(shape, frame), color, lineWidth);
}

// Unlike strokePath and strokeShape, this takes the line width before the colour.
void Canvas::strokeRectangle(const Rect& rect, double lineWidth, const Color& color)
{
    strokePath(Path::rectangle(rect), color, lineWidth);
}

// Content is drawn as one group and then laid on at opacity, so overlapping parts inside it do not
// show through each other.
void Canvas::drawTransparencyLayer(double opacity, const std::function<void(Canvas&)>& drawContent)
{
    if (!isValid()) {
        return;
    }
    cairo_t* const context = m_surface->context;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    // A group is as large as the clip: without one of its own it would span the whole canvas,
    // and laying it on would touch every pixel. The content is recorded first to find the
    // device pixels it covers, and the group is held to those.
    const std::optional<CoveredPixels> covered = coveredBox(matrix, m_width, m_height, drawContent);
    // Content that leaves no ink costs nothing more: it is never drawn a second time.
    if (!covered) {
        return;
    }
    cairo_save(context);
    // The clip is set at the identity so it lies on whole device pixels; the matrix is put back
    // before drawContent runs.
    cairo_identity_matrix(context);
    cairo_new_path(context);
    cairo_rectangle(context, covered->x, covered->y, covered->width, covered->height);
    cairo_clip(context);
    cairo_set_matrix(context, &matrix);
    cairo_push_group(context);
    // drawContent runs twice, once for the recording and once here, so it must draw the same thing
    // both times, and any side effects happen twice.
    drawContent(*this);
    cairo_pop_group_to_source(context);
    cairo_paint_with_alpha(context, opacity);
    cairo_restore(context);
}

void Canvas::drawWithShadow(const DropShadow& shadow, const Rect& frame,
                            const std::function<void(Canvas&)>& drawContent)
{
    if (isValid()) {
        drawShadowInto(*this, shadow, frame, drawContent);
    }
}

bool Canvas::drawImage(const PremultipliedPixels& image, const Rect& destination)
{
    // Returns false without touching the context for a malformed image or a degenerate
    // destination.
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
    cairo_new_path(context);
    cairo_rectangle(context, destination.x, destination.y, destination.width, destination.height);
    cairo_translate(context, destination.x, destination.y);
    // A 200 by 100 image drawn into 50 by 50 scales by 0.25 and 0.5.
    cairo_scale(context, destination.width / image.width, destination.height / image.height);
    cairo_set_source_surface(context, source, 0, 0);
    // Padding repeats the edge pixels, so filtering at the border does not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_fill(context);
    cairo_restore(context);
    // The status is read after the restore, because an error in the context survives it.
    const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(source);
    return drawn;
}

PremultipliedImage::PremultipliedImage(const image::RGBA8Image& image)
    : m_bytes(image.isValid() ? premultipliedCopy(image) : std::vector<std::uint8_t>())
    , m_width(image.isValid() ? image.width : 0)
    , m_height(image.isValid() ? image.height : 0)
    , m_bytesPerRow(m_width * 4)
{
}

// Each side is clamped independently, so the aspect ratio can change: 400 by 100 within 200 by 200
// becomes 200 by 100. If drawing fails, the full-size copy is kept.
PremultipliedImage::PremultipliedImage(const image::RGBA8Image& image, std::uint32_t largestWidth,
                                       std::uint32_t largestHeight)
    : PremultipliedImage(image)
{
    if (m_width <= largestWidth && m_height <= largestHeight) {
        return;
    }
    // Reduced as a canvas draws a reduced picture, with the same filter.
    Canvas reduced(std::min(m_width, largestWidth), std::min(m_height, largestHeight));
    if (!reduced.drawImage(pixels(), {0, 0, static_cast<double>(reduced.width()),
                                      static_cast<double>(reduced.height())})) {
        return;
    }
    const std::span<const std::uint8_t> reducedPixels = reduced.pixels();
    m_bytes.assign(reducedPixels.begin(), reducedPixels.end());
    m_width = reduced.width();
    m_height = reduced.height();
    m_bytesPerRow = reduced.bytesPerRow();
}

bool Canvas::drawImage(const image::RGBA8Image& image, const Rect& destination)
{
    if (!image.isValid() || !fitsCanvasLimits(image.width, image.height)) {
        return false;
    }
    // An opaque picture laid over the whole canvas pixel for pixel leaves exactly its own
    // pixels, which premultiplying would not change: they are written in the canvas's byte
    // order without a premultiplied copy or a composite.
    if (isValid() && image.width == m_width && image.height == m_height && destination.x == 0 &&
        destination.y == 0 && destination.width == m_width && destination.height == m_height &&
        drawsStraightIntoWholeSurface(m_surface->context, m_surface->surface, m_width, m_height) &&
        isOpaque(image)) {
        // The flush lets pending Cairo drawing reach memory before it is overwritten, and
        // mark_dirty afterwards drops anything Cairo cached from the old pixels.
        cairo_surface_flush(m_surface->surface);
        for (std::uint32_t row = 0; row < m_height; ++row) {
            const std::uint8_t* source = image.pixels.data() + std::size_t{row} * m_width * 4;
            std::uint8_t* target = m_data + std::size_t{row} * bytesPerRow();
            for (std::uint32_t column = 0; column < m_width; ++column, source += 4) {
                // ARGB32 is a native-endian 32-bit word with alpha in the top byte, so the word is
                // built from R, G, B and copied in native order.
                const std::uint32_t word = 0xFF000000u | std::uint32_t{source[0]} << 16 |
                                           std::uint32_t{source[1]} << 8 | source[2];
                std::memcpy(target + std::size_t{column} * 4, &word, 4);
            }
        }
        cairo_surface_mark_dirty(m_surface->surface);
        return true;
    }
    // Otherwise the premultiplied copy lives until the general drawImage returns, which reads it
    // without keeping it.
    const std::vector<std::uint8_t> bytes = premultipliedCopy(image);
    return drawImage(PremultipliedPixels{bytes, image.width, image.height, image.width * 4},
                     destination);
}

void Canvas::drawImage(const std::shared_ptr<const image::RGBA8Image>& image, const Rect& placed,
                       const Rect& visible)
{
    if (isValid()) {
        drawCachedImageInto(m_surface->context, image, placed, visible);
    }
}

// Pango reports logical extents in Pango units; dividing by PANGO_SCALE gives the canvas's units.
// The baseline is measured down from the layout's top.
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

// Pango draws a layout from its top-left corner, so the pen is raised by the baseline to put the
// baseline at baselineOrigin. This measures with the context's current transformation, unlike
// drawText.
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

void Canvas::drawText(std::string_view text, const Font& font, const Color& color, TextFit fit,
                      const Rect& frame, double tracking)
{
    if (isValid()) {
        TextShaper::shared().draw(*this, text, font, color, fit, frame, tracking);
    }
}

void Canvas::drawSymbol(std::string_view name, const Rect& frame, const Color& color,
                        FontWeight weight)
{
    if (isValid()) {
        drawSymbolInto(m_surface->context, name, frame, color, weight);
    }
}

// A recording canvas has no surface and yields an empty span. The span covers height rows of
// bytesPerRow and is valid only while the canvas lives.
std::span<const std::uint8_t> Canvas::pixels() const
{
    if (!isValid() || m_surface->surface == nullptr) {
        return {};
    }
    cairo_surface_flush(m_surface->surface);
    return {m_data, std::size_t{m_height} * bytesPerRow()};
}

// Reverses premultiplication with rounding: premultiplied 64 at alpha 128 gives (64 * 255 + 64) /
// 128 = 128. A pixel with zero alpha becomes all zero, and min keeps a component above its alpha
// at 255.
image::RGBA8Image Canvas::toRGBA8Image() const
{
    const std::span<const std::uint8_t> source = pixels();
    if (source.empty()) {
        return {};
    }
    image::RGBA8Image image{m_width, m_height, std::vector<std::uint8_t>(source.size())};
    for (std::size_t offset = 0; offset + 3 < source.size(); offset += 4) {
        const unsigned alpha = source[offset + 3];
        const auto straight = [alpha](unsigned premultiplied) {
            return static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
        };
        // Stored blue, green, red, alpha.
        image.pixels[offset] = straight(source[offset + 2]);
        image.pixels[offset + 1] = straight(source[offset + 1]);
        image.pixels[offset + 2] = straight(source[offset]);
        image.pixels[offset + 3] = static_cast<std::uint8_t>(alpha);
    }
    return image;
}

} // namespace platform::draw
