/*
 * Draws a drop shadow under some content in four steps: the content is drawn once into an 8-bit
 * alpha mask sized in device pixels, the mask is softened by repeated box blurs that come close to
 * a Gaussian, the shadow's colour is painted through it at the shadow's offset, and then the
 * content is drawn again, normally, on top. The mask's box is the frame's bounds in device space,
 * grown by how far the blur can spread. A shadow that is invisible, has non-finite values or would
 * need too large a mask is skipped, but the content is still drawn.
 */
#include "CanvasAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform::draw {

namespace {

// Three box blurs in a row come close to a Gaussian; a box this many radii wide gives one whose
// spread is about half the shadow's radius, as the platform's shadows look.
constexpr int boxPasses = 3;
constexpr double boxHalfWidthPerRadius = 0.5;
// A shadow's mask takes at most this many pixels.
constexpr std::uint64_t maximumMaskPixelCount = std::uint64_t{1} << 26;

// One row or column of the mask, blurred in place with a box of 2 × halfWidth + 1 samples;
// outside the mask counts as transparent.
void blurLine(std::uint8_t* first, std::size_t count, std::size_t step, int halfWidth,
              std::vector<std::uint8_t>& line)
{
    // The line is copied out first because the results are written back over the very pixels the
    // sliding window still has to read.
    line.resize(count);
    for (std::size_t index = 0; index < count; ++index) {
        line[index] = first[index * step];
    }
    const auto reach = static_cast<std::size_t>(halfWidth);
    const std::uint32_t window = 2 * reach + 1;
    std::uint32_t sum = 0;
    // Primes the sum with the first `reach` samples; each step below adds the sample entering at
    // index + reach and drops the one leaving at index − reach − 1, so the sum covers index −
    // reach through index + reach, cut to the line.
    for (std::size_t index = 0; index < std::min(reach, count); ++index) {
        sum += line[index];
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (index + reach < count) {
            sum += line[index + reach];
        }
        if (index > reach) {
            sum -= line[index - reach - 1];
        }
        first[index * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
    }
}

// Cairo requires a flush before its pixel data is read or written directly and mark_dirty
// afterwards, otherwise it may keep stale cached contents. Each pass blurs every row and then
// every column; columns step by the stride because rows can be padded beyond the width of this
// one-byte-per-pixel A8 surface.
void blurMask(cairo_surface_t* mask, int halfWidth)
{
    cairo_surface_flush(mask);
    std::uint8_t* data = cairo_image_surface_get_data(mask);
    const auto width = static_cast<std::size_t>(cairo_image_surface_get_width(mask));
    const auto height = static_cast<std::size_t>(cairo_image_surface_get_height(mask));
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(mask));
    std::vector<std::uint8_t> line;
    for (int pass = 0; pass < boxPasses; ++pass) {
        for (std::size_t y = 0; y < height; ++y) {
            blurLine(data + y * stride, width, 1, halfWidth, line);
        }
        for (std::size_t x = 0; x < width; ++x) {
            blurLine(data + x, height, stride, halfWidth, line);
        }
    }
    cairo_surface_mark_dirty(mask);
}

// Edges in device pixels; the values are whole numbers once built by deviceBox.
struct DeviceBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The frame's corners in device pixels, rounded out to whole pixels and grown by `margin`.
DeviceBox deviceBox(const cairo_matrix_t& matrix, const Rect& frame, double margin)
{
    // All four corners are transformed because under rotation or skew any of them can be the
    // extreme on a side.
    std::array<Point, 4> corners{Point{frame.minX(), frame.minY()},
                                 {frame.maxX(), frame.minY()},
                                 {frame.minX(), frame.maxY()},
                                 {frame.maxX(), frame.maxY()}};
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double left = infinity;
    double top = infinity;
    double right = -infinity;
    double bottom = -infinity;
    for (Point& corner : corners) {
        cairo_matrix_transform_point(&matrix, &corner.x, &corner.y);
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    // For corners spanning x 10.3 to 50.7 and a margin of 5, left is 5 and the width ceil(50.7) +
    // 5 − 5 = 51.
    left = std::floor(left) - margin;
    top = std::floor(top) - margin;
    return {left, top, std::ceil(right) + margin - left, std::ceil(bottom) + margin - top};
}

} // namespace

void drawShadowInto(Canvas& canvas, const DropShadow& shadow, const Rect& frame,
                    const std::function<void(Canvas&)>& drawContent)
{
    cairo_t* const context = CanvasAccess::context(canvas);
    // A shadow that is fully transparent, has a non-finite radius or offset, or belongs to a frame
    // with no area is not drawn.
    const bool isDrawn = shadow.color.alpha > 0 && std::isfinite(shadow.radius) &&
                         std::isfinite(shadow.x) && std::isfinite(shadow.y) && frame.width > 0 &&
                         frame.height > 0;
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    // The square root of the transform's area factor is the scale's geometric mean, so scaling
    // both axes by 2 gives 2; it makes the blur follow the device pixels the mask is made of.
    const double deviceScale = std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    // The radius is held to 0..1000 before scaling: radius 8 at device scale 2 gives lround(8 × 2
    // × 0.5) = 8.
    const int halfWidth = static_cast<int>(
        std::lround(std::clamp(shadow.radius, 0.0, 1000.0) * deviceScale * boxHalfWidthPerRadius));
    // Each of the three passes can spread coverage by halfWidth pixels, so the box grows by 3 ×
    // halfWidth plus two more pixels on each side, 26 pixels for halfWidth 8, keeping the blurred
    // edge from being cut off.
    const DeviceBox box = deviceBox(matrix, frame, boxPasses * halfWidth + 2.0);
    // A shadow larger than any image the layer draws into is left out rather than allocated.
    const bool fits = box.width > 0 && box.height > 0 && box.width <= Canvas::maximumDimension &&
                      box.height <= Canvas::maximumDimension &&
                      box.width * box.height <= static_cast<double>(maximumMaskPixelCount);
    if (isDrawn && fits) {
        cairo_surface_t* mask = cairo_image_surface_create(
            CAIRO_FORMAT_A8, static_cast<int>(box.width), static_cast<int>(box.height));
        if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
            cairo_t* maskContext = cairo_create(mask);
            // The translation applies after the canvas's transform, so a point the content draws
            // maps first to device space and then to the mask, with the box's top-left corner at
            // the mask's origin.
            cairo_translate(maskContext, -box.x, -box.y);
            cairo_transform(maskContext, &matrix);
            {
                // The block ends the mask canvas, which owns maskContext, before the mask's pixels
                // are blurred and used.
                Canvas maskCanvas =
                    CanvasAccess::drawingInto(maskContext, static_cast<std::uint32_t>(box.width),
                                              static_cast<std::uint32_t>(box.height));
                // Only the coverage of what is drawn counts, since an A8 surface keeps alpha and
                // no colour.
                drawContent(maskCanvas);
            }
            if (halfWidth > 0) {
                blurMask(mask, halfWidth);
            }
            double offsetX = shadow.x;
            double offsetY = shadow.y;
            // Transformed as a distance, without translation, so the offset is in device pixels
            // like the mask.
            cairo_matrix_transform_distance(&matrix, &offsetX, &offsetY);
            cairo_save(context);
            // With the identity matrix the mask is laid in device space, where its box was
            // measured.
            cairo_identity_matrix(context);
            const Color& color = shadow.color;
            cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
            cairo_mask_surface(context, mask, box.x + offsetX, box.y + offsetY);
            cairo_restore(context);
        }
        // Destroyed whether or not creation succeeded, since Cairo returns a surface object even
        // when it fails.
        cairo_surface_destroy(mask);
    }
    // The content goes over its shadow, and is drawn even when the shadow was skipped.
    drawContent(canvas);
}

} // namespace platform::draw
