/*
 * Draws a HUD view over a rendered game frame and returns the merged image together with a record
 * of where the HUD put text. compositeOverlay lays the view out in points, at the frame's size
 * divided by scale, and renders it to an image. It then draws a background, the frame and the
 * stretched HUD image into a canvas of the frame's size and reads the pixels back as RGBA bytes.
 * The text record holds the HUD's alpha resampled to the output and each text element's normalised
 * frame, with those frames then marked fully covered. The compositeLiveHUD functions build the HUD
 * view from a state and return either the full composite or only its image.
 */
#include "asset-io/qa/VollarySubmissionMediaForge.h"

#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/ui/VollaryHUDView.h"
#include "platform/draw/Canvas.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VollarySubmissionMediaForge {

namespace {

// Filled before the frame is drawn, so it shows through wherever the frame itself is transparent.
constexpr platform::draw::Color background{0.04, 0.06, 0.08, 1.0};

// Each canvas pixel is read as a 32-bit word with alpha in the top byte and red, green and blue
// below it, and is written out in R, G, B, A order. Source rows are stepped by bytesPerRow, which
// may exceed width * 4. With opaque, only the alpha byte is forced to 255; the colour bytes are
// left as read.
platform::image::RGBA8Image readBack(const platform::draw::Canvas& canvas, CompositeAlpha opaqueRGB)
{
    platform::image::RGBA8Image result;
    result.width = canvas.width();
    result.height = canvas.height();
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height * 4);
    const auto source = canvas.pixels();
    std::uint8_t* destination = result.pixels.data();
    for (std::uint32_t row = 0; row < result.height; ++row) {
        const std::uint8_t* line =
            source.data() + static_cast<std::size_t>(row) * canvas.bytesPerRow();
        for (std::uint32_t column = 0; column < result.width; ++column, destination += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, line + static_cast<std::size_t>(column) * 4, 4);
            destination[0] = static_cast<std::uint8_t>(word >> 16);
            destination[1] = static_cast<std::uint8_t>(word >> 8);
            destination[2] = static_cast<std::uint8_t>(word);
            destination[3] =
                opaqueRGB == CompositeAlpha::opaque ? 255 : static_cast<std::uint8_t>(word >> 24);
        }
    }
    return result;
}

// A text drawn narrower than this share of its one-line width is cut, not only shrunk: the
// view layer shrinks a text to no less than 0.8 of its size before it cuts it.
constexpr double smallestShrink = 0.8;
// Room the layout's rounding may take from a text that fits.
constexpr double roundingPoints = 0.5;

// The overlay's alpha at the output's size: the overlay image is rounded up to whole pixels
// and stretched onto the frame, as it is drawn.
std::vector<std::uint8_t> coverageOf(const platform::ui::ImageSurface& overlay, std::uint32_t width,
                                     std::uint32_t height)
{
    // Nearest-neighbour sampling at pixel centres: output row r reads source row floor((r + 0.5) *
    // sourceHeight / height), clamped to the last row, and columns work the same way. For example,
    // a 3-row HUD stretched to 4 rows reads rows 0, 1, 1 and 2.
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height);
    const auto source = overlay.pixels();
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t sourceRow = std::min<std::uint32_t>(
            overlay.height() - 1,
            static_cast<std::uint32_t>((row + 0.5) * overlay.height() / height));
        const std::uint8_t* line =
            source.data() + static_cast<std::size_t>(sourceRow) * overlay.bytesPerRow();
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::uint32_t sourceColumn = std::min<std::uint32_t>(
                overlay.width() - 1,
                static_cast<std::uint32_t>((column + 0.5) * overlay.width() / width));
            std::uint32_t word = 0;
            std::memcpy(&word, line + static_cast<std::size_t>(sourceColumn) * 4, 4);
            coverage[static_cast<std::size_t>(row) * width + column] =
                static_cast<std::uint8_t>(word >> 24);
        }
    }
    return coverage;
}

// Where the overlay drew text counts as covered in full, not only its glyphs' own pixels: a
// label drawn straight over the table, without a panel, is still the program's text.
void coverTextFrames(std::vector<std::uint8_t>& coverage, std::uint32_t width, std::uint32_t height,
                     const std::vector<DrawnTextLine>& lines)
{
    for (const DrawnTextLine& line : lines) {
        // first floors and last ceils, so every pixel the text frame touches is included; both are
        // clamped to 0..size.
        const auto first = [](double share, std::uint32_t size) {
            return static_cast<std::uint32_t>(
                std::clamp(std::floor(share * size), 0.0, static_cast<double>(size)));
        };
        const auto last = [](double share, std::uint32_t size) {
            return static_cast<std::uint32_t>(
                std::clamp(std::ceil(share * size), 0.0, static_cast<double>(size)));
        };
        const std::uint32_t left = first(line.x, width);
        const std::uint32_t right = last(line.x + line.width, width);
        // Lines measure y upwards from the bottom, so the top pixel row comes from 1 - y - height.
        // For example, y 0.1 and height 0.05 on 100 rows give top 85 and bottom 90, filling rows
        // 85 to 89.
        const std::uint32_t top = first(1 - line.y - line.height, height);
        const std::uint32_t bottom = last(1 - line.y, height);
        for (std::uint32_t row = top; row < bottom; ++row) {
            std::fill(
                coverage.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * width + left),
                coverage.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * width + right),
                std::uint8_t{255});
        }
    }
}

// The texts of the laid-out overlay, normalised to the laid-out area with y upwards.
std::vector<DrawnTextLine> drawnLines(const platform::ui::ViewLayout& layout)
{
    // Positions and sizes are divided by the layout area, and y is flipped so that 0 is the bottom
    // edge, as coverTextFrames expects.
    const platform::ui::Size area = layout.area();
    std::vector<DrawnTextLine> lines;
    for (const platform::ui::LayoutElement& element : layout.elements()) {
        if (element.kind != platform::ui::ElementKind::text || element.content.empty()) {
            continue;
        }
        const platform::ui::Rect& frame = element.frame;
        // A text is squeezed when its frame, even allowing half a point of rounding, is narrower
        // than 0.8 of its ideal one-line width. With an ideal width of 100, a 79-point frame is
        // cut (79.5 < 80) and an 80-point frame is whole.
        const bool cut = frame.width + roundingPoints < element.idealWidth * smallestShrink;
        lines.push_back({
            .text = element.content,
            .x = frame.x / area.width,
            .y = 1 - (frame.y + frame.height) / area.height,
            .width = frame.width / area.width,
            .height = frame.height / area.height,
            .fit = cut ? DrawnTextFit::squeezed : DrawnTextFit::whole,
        });
    }
    return lines;
}

} // namespace

std::optional<HUDComposite> compositeOverlay(const platform::image::RGBA8Image& overMetalFrame,
                                             const platform::ui::View& overlay, double scale,
                                             CompositeAlpha opaqueRGB)
{
    // Rejects an invalid frame and any scale that is NaN, infinite, zero or negative, because the
    // point size below divides by scale.
    if (!overMetalFrame.isValid() || !std::isfinite(scale) || scale <= 0) {
        return std::nullopt;
    }
    const std::uint32_t width = overMetalFrame.width;
    const std::uint32_t height = overMetalFrame.height;

    // For example, a 1920x1080 frame at scale 2 lays the HUD out in a 960x540-point area.
    const platform::ui::Size points{width / scale, height / scale};
    const platform::ui::View framed = overlay.frame(points.width, points.height);
    const auto hud = platform::ui::renderToImage(framed, points, scale);
    // Each step that fails returns nothing, never a partial image.
    if (!hud) {
        return std::nullopt;
    }

    platform::draw::Canvas output(width, height);
    if (!output.isValid()) {
        return std::nullopt;
    }
    output.fill(background);
    const platform::draw::Rect whole{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // The frame already has the output's size, so it covers the rectangle exactly.
    if (!output.drawImage(overMetalFrame, whole)) {
        return std::nullopt;
    }
    // The HUD image is rounded up to whole pixels, so it is stretched onto the frame's size.
    const platform::draw::PremultipliedPixels hudPixels{hud->pixels(), hud->width(), hud->height(),
                                                        hud->bytesPerRow()};
    if (!output.drawImage(hudPixels, whole)) {
        return std::nullopt;
    }
    HUDComposite composite;
    composite.image = readBack(output, opaqueRGB);
    // Coverage is taken from the HUD image before the text frames are stamped over it. The layout
    // is rebuilt from the same framed view and point size used for rendering, so its frames line
    // up with the drawn pixels.
    composite.drawnText = {
        .width = width,
        .height = height,
        .coverage = coverageOf(*hud, width, height),
        .lines = drawnLines(platform::ui::ViewLayout(framed, points)),
    };
    coverTextFrames(composite.drawnText.coverage, width, height, composite.drawnText.lines);
    return composite;
}

std::optional<HUDComposite>
compositeLiveHUDWithDrawnText(const platform::image::RGBA8Image& overMetalFrame,
                              const VollaryHUDViewState& state, double scale,
                              CompositeAlpha opaqueRGB)
{
    // The view is built with default-constructed callbacks, and only its body is drawn.
    const VollaryHUDView view(state, VollaryHUDCallbacks{});
    return compositeOverlay(overMetalFrame, view.body(), scale, opaqueRGB);
}

std::optional<platform::image::RGBA8Image>
compositeLiveHUD(const platform::image::RGBA8Image& overMetalFrame,
                 const VollaryHUDViewState& state, double scale, CompositeAlpha opaqueRGB)
{
    std::optional<HUDComposite> composite =
        compositeLiveHUDWithDrawnText(overMetalFrame, state, scale, opaqueRGB);
    if (!composite) {
        return std::nullopt;
    }
    // Moves the image out and drops the drawn-text record.
    return std::move(composite->image);
}

} // namespace VollarySubmissionMediaForge
