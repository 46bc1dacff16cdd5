/*
 * Draws a caption card onto a new canvas of the requested size: a rounded, outlined panel near the
 * bottom edge and two lines of text centred across the canvas. makeCaptionOverlay checks the size,
 * places the panel from the layout constants, and has panelPixels rasterise it in software.
 * panelPixels evaluates roundedRectangleDistance at each pixel centre and uses blendOnto to lay
 * the fill and then the outline into a premultiplied buffer, which the canvas draws as an image.
 * The text goes on last through fillCentredLine, so it sits above the panel.
 */
#include "asset-io/listing/VollaryTrailerWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VollarySubmissionMediaForge {

namespace {

// The card's layout in the movie's coordinates, measured from the bottom edge.
constexpr double panelInset = 240;
constexpr double panelBottom = 38;
constexpr double panelHeight = 96;
constexpr double panelCornerRadius = 24;
constexpr double outlineWidth = 2;
constexpr double headlineBaseline = 92;
constexpr double sublineBaseline = 58;
constexpr platform::draw::Color panelFill{0.03, 0.05, 0.07, 0.8};
constexpr platform::draw::Color panelOutline{0.98, 0.82, 0.28, 0.86};
constexpr platform::draw::Color headlineColor{1.0, 0.86, 0.32, 1.0};
constexpr platform::draw::Color sublineColor{0.72, 0.98, 0.86, 1.0};
const platform::draw::Font headlineFont{"Sans", platform::draw::FontWeight::heavy, 26};
const platform::draw::Font sublineFont{"Sans", platform::draw::FontWeight::bold, 18};

// Signed distance from the point to the edge of the rounded rectangle, negative inside.
double roundedRectangleDistance(double x, double y, const platform::draw::Rect& rect, double radius)
{
    // The offsets are measured from an inner rectangle shrunk by the radius, so the corners become
    // circles. Example: the centre of a 96-high panel with radius 24 gives offsetY -24 and a more
    // negative offsetX, so the result is -24 - 24 = -48, half the height inside.
    const double halfWidth = rect.width / 2;
    const double halfHeight = rect.height / 2;
    const double offsetX = std::abs(x - (rect.x + halfWidth)) - (halfWidth - radius);
    const double offsetY = std::abs(y - (rect.y + halfHeight)) - (halfHeight - radius);
    const double outside = std::hypot(std::max(offsetX, 0.0), std::max(offsetY, 0.0));
    return outside + std::min(std::max(offsetX, offsetY), 0.0) - radius;
}

// Source-over of one colour at `coverage` onto a premultiplied blue-green-red-alpha pixel.
void blendOnto(std::uint8_t* pixel, const platform::draw::Color& color, double coverage)
{
    // Coverage outside 0 to 1 is clamped, so a distance-derived value can be passed in directly.
    const double alpha = color.alpha * std::clamp(coverage, 0.0, 1.0);
    const double keep = 1 - alpha;
    const double sources[] = {color.blue * alpha, color.green * alpha, color.red * alpha, alpha};
    for (int channel = 0; channel < 4; ++channel) {
        // The destination is scaled by 1 - alpha and the premultiplied source is added. Example:
        // panelFill at full coverage on an empty pixel gives alpha 0.8, a blue byte of round(0.07
        // * 0.8 * 255) = 14 and an alpha byte of 204.
        const double value = sources[channel] * 255 + pixel[channel] * keep;
        pixel[channel] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
    }
}

// The filled and outlined panel, antialiased by its distance field, as premultiplied pixels
// covering `area`.
std::vector<std::uint8_t> panelPixels(const platform::draw::Rect& panel,
                                      const platform::draw::Rect& area)
{
    const auto width = static_cast<std::size_t>(area.width);
    const auto height = static_cast<std::size_t>(area.height);
    // The buffer starts zeroed, so pixels that neither layer reaches stay empty.
    std::vector<std::uint8_t> pixels(width * height * 4, 0);
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            // Adding 0.5 to the column and row measures the distance from pixel centres.
            const double distance = roundedRectangleDistance(
                area.x + static_cast<double>(column) + 0.5, area.y + static_cast<double>(row) + 0.5,
                panel, panelCornerRadius);
            std::uint8_t* pixel = pixels.data() + (row * width + column) * 4;
            // 0.5 - distance ramps from full coverage inside to none outside over one pixel, with
            // half coverage exactly on the edge.
            blendOnto(pixel, panelFill, 0.5 - distance);
            // With outlineWidth 2 this is 1.5 - |distance|: full within half a pixel of the edge
            // and fading to zero at 1.5 pixels on either side, so a 2-pixel band straddles the
            // edge.
            blendOnto(pixel, panelOutline, outlineWidth / 2 + 0.5 - std::abs(distance));
        }
    }
    return pixels;
}

void fillCentredLine(platform::draw::Canvas& canvas, std::string_view text,
                     const platform::draw::Font& font, const platform::draw::Color& color,
                     double baselineFromTop)
{
    const platform::draw::TextExtent extent = canvas.measureText(text, font);
    // x is half the canvas width minus half the measured text width, and the text is measured with
    // the same font it is drawn in.
    canvas.fillText(text, font, color, {canvas.width() / 2.0 - extent.width / 2, baselineFromTop});
}

} // namespace

std::optional<platform::draw::Canvas> makeCaptionOverlay(std::int64_t width, std::int64_t height,
                                                         std::string_view headline,
                                                         std::string_view subline)
{
    // Non-positive sizes, and sizes too large for the canvas's 32-bit dimensions, are refused
    // before any cast.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    platform::draw::Canvas canvas(static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height));
    if (!canvas.isValid()) {
        return std::nullopt;
    }
    const auto canvasHeight = static_cast<double>(height);
    // For a 1920 by 1080 canvas the panel is at x 240 and y 946, 1440 wide and 96 high, so its
    // bottom edge is 38 above the canvas bottom.
    const platform::draw::Rect panel{panelInset, canvasHeight - panelBottom - panelHeight,
                                     static_cast<double>(width) - 2 * panelInset, panelHeight};
    // A canvas 480 or narrower leaves no panel width, so the panel is skipped, but both lines of
    // text are still drawn.
    if (panel.width > 0) {
        // The outline's outer half and one pixel of fringe lie outside the panel.
        const double margin = outlineWidth;
        // Example for 1920 by 1080: the area is x 238, y 944, 1444 by 100. Floor and ceil keep it
        // on whole pixels for the blit.
        const platform::draw::Rect area{std::floor(panel.x - margin), std::floor(panel.y - margin),
                                        std::ceil(panel.width + 2 * margin),
                                        std::ceil(panel.height + 2 * margin)};
        const std::vector<std::uint8_t> pixels = panelPixels(panel, area);
        canvas.drawImage(
            platform::draw::PremultipliedPixels{pixels, static_cast<std::uint32_t>(area.width),
                                                static_cast<std::uint32_t>(area.height),
                                                static_cast<std::uint32_t>(area.width) * 4},
            area);
    }
    // Baselines 92 and 58 above the bottom edge give y 988 and 1022 on a 1080-high canvas.
    fillCentredLine(canvas, headline, headlineFont, headlineColor, canvasHeight - headlineBaseline);
    fillCentredLine(canvas, subline, sublineFont, sublineColor, canvasHeight - sublineBaseline);
    return canvas;
}

} // namespace VollarySubmissionMediaForge
