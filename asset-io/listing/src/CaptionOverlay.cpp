/*
 * Draws the caption card that the trailer lays over each act. The card is a canvas the size of the
 * movie, with a filled, outlined rounded panel near the bottom edge and a headline and a subline,
 * each centred across the full width. The vertical positions are subtracted from the canvas
 * height, so the card stays at the bottom at any movie size. The result is empty when the size
 * cannot make a valid canvas.
 */
#include "asset-io/listing/TrailerWriter.h"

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
const platform::draw::Font headlineFont{"Sans", platform::draw::FontWeight::black, 26};
const platform::draw::Font sublineFont{"Sans", platform::draw::FontWeight::bold, 18};

// Centres by moving the text's start left by half its measured width from the canvas middle. A
// line wider than the canvas starts at a negative x.
void fillCentredLine(platform::draw::Canvas& canvas, std::string_view text,
                     const platform::draw::Font& font, const platform::draw::Color& color,
                     double baselineFromTop)
{
    const platform::draw::TextExtent extent = canvas.measureText(text, font);
    canvas.fillText(text, font, color, {canvas.width() / 2.0 - extent.width / 2, baselineFromTop});
}

} // namespace

std::optional<platform::draw::Canvas> makeCaptionOverlay(std::int64_t width, std::int64_t height,
                                                         std::string_view headline,
                                                         std::string_view subline)
{
    // The size must be positive and fit in 32 bits before the cast below, so a negative or
    // oversized width is rejected rather than wrapped.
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
    // For 1920 × 1080 the panel starts at x 240 and y 1080 − 38 − 96 = 946, and is 1440 wide and
    // 96 high.
    const platform::draw::Rect panel{panelInset, canvasHeight - panelBottom - panelHeight,
                                     static_cast<double>(width) - 2 * panelInset, panelHeight};
    // A movie 480 or fewer pixels wide leaves no panel width, so only the two lines of text are
    // drawn.
    if (panel.width > 0) {
        // The outline is centred on the panel's edge.
        canvas.fillRoundedRectangle(panel, panelCornerRadius, platform::draw::CornerStyle::circular,
                                    panelFill);
        canvas.strokePath(platform::draw::Path::roundedRectangle(
                              panel, panelCornerRadius, platform::draw::CornerStyle::circular),
                          panelOutline, outlineWidth);
    }
    // At a height of 1080 the headline baseline sits at 988 and the subline baseline at 1022, both
    // inside the panel, which spans 946 to 1042.
    fillCentredLine(canvas, headline, headlineFont, headlineColor, canvasHeight - headlineBaseline);
    fillCentredLine(canvas, subline, sublineFont, sublineColor, canvasHeight - sublineBaseline);
    return canvas;
}

} // namespace VollarySubmissionMediaForge
