/*
 * Implements UpwardCanvas, which takes y-up coordinates and hands the work to
 * platform::draw::Canvas. Fills and text go straight to the canvas with their y turned over.
 * Ellipses and line strokes are rasterised here into per-pixel masks of 16 sample bits, turned
 * into coverage images and laid on through drawImage, which turns the rectangle over as well.
 * image() reads the canvas back as straight-alpha RGBA.
 */
#include "UpwardCanvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

using platform::draw::Color;
using platform::draw::Rect;
using platform::image::RGBA8Image;

// Four by four samples give 16 per pixel, one bit each in a uint16_t.
constexpr int samplesPerSide = 4;
constexpr int samplesPerPixel = samplesPerSide * samplesPerSide;

std::uint8_t channelByte(double value)
{
    // Clamped to 0–1 first, then rounded: 0.5 gives 127.5, so 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// A picture of the colour, its alpha scaled by each pixel's covered share of samples.
RGBA8Image coverageImage(std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint16_t>& sampleBits, const Color& color)
{
    RGBA8Image image{width, height, std::vector<std::uint8_t>(sampleBits.size() * 4)};
    for (std::size_t index = 0; index < sampleBits.size(); ++index) {
        // Coverage is the share of set bits: 12 of 16 gives 0.75, so an opaque colour gets alpha
        // round(0.75 × 255) = 191.
        const double coverage = std::popcount(sampleBits[index]) / double(samplesPerPixel);
        std::uint8_t* pixel = &image.pixels[index * 4];
        pixel[0] = channelByte(color.red);
        pixel[1] = channelByte(color.green);
        pixel[2] = channelByte(color.blue);
        pixel[3] = channelByte(color.alpha * coverage);
    }
    return image;
}

// Sample centres of pixel (column, row) of a box whose top-left corner is at (left, top), in
// y-up coordinates: row 0 is the box's top.
template <class Inside>
std::uint16_t coveredSamples(double left, double top, std::uint32_t column, std::uint32_t row,
                             const Inside& inside)
{
    std::uint16_t bits = 0;
    for (int sampleRow = 0; sampleRow < samplesPerSide; ++sampleRow) {
        // Samples sit at quarter-pixel centres, stepping down from the box's top: row 0's first
        // sample is at top - 0.125, and its first column is at left + 0.125.
        const double y = top - row - (sampleRow + 0.5) / samplesPerSide;
        for (int sampleColumn = 0; sampleColumn < samplesPerSide; ++sampleColumn) {
            const double x = left + column + (sampleColumn + 0.5) / samplesPerSide;
            if (inside(x, y)) {
                // The bit index is sampleRow × 4 + sampleColumn, from 0 to 15.
                bits |=
                    static_cast<std::uint16_t>(1u << (sampleRow * samplesPerSide + sampleColumn));
            }
        }
    }
    return bits;
}

} // namespace

UpwardCanvas::UpwardCanvas(std::uint32_t width, std::uint32_t height)
    : m_canvas(width, height)
{
}

Rect UpwardCanvas::downward(const Rect& rect) const
{
    return {rect.x, height() - rect.y - rect.height, rect.width, rect.height};
}

void UpwardCanvas::fill(const Color& color)
{
    m_canvas.fill(color);
}

void UpwardCanvas::fillRectangle(const Rect& rect, const Color& color)
{
    // One pixel of the colour stretched over the rectangle: Cairo fills it, edges included.
    const RGBA8Image pixel{1,
                           1,
                           {channelByte(color.red), channelByte(color.green),
                            channelByte(color.blue), channelByte(color.alpha)}};
    m_canvas.drawImage(pixel, downward(rect));
}

void UpwardCanvas::fillEllipse(const Rect& bounds, const Color& color)
{
    // The box is widened outward to whole pixels: x 10.5 with width 3 becomes left 10 and width
    // ceil(13.5) - 10 = 4.
    const double left = std::floor(bounds.x);
    const double bottom = std::floor(bounds.y);
    const auto width = static_cast<std::uint32_t>(std::ceil(bounds.x + bounds.width) - left);
    const auto height = static_cast<std::uint32_t>(std::ceil(bounds.y + bounds.height) - bottom);
    // A box with no pixel area draws nothing.
    if (width == 0 || height == 0) {
        return;
    }
    const double centreX = bounds.x + bounds.width / 2;
    const double centreY = bounds.y + bounds.height / 2;
    const double radiusX = bounds.width / 2;
    const double radiusY = bounds.height / 2;
    // A point is inside when its distance from the centre, scaled by each radius, is at most 1.
    const auto inside = [&](double x, double y) {
        const double u = (x - centreX) / radiusX;
        const double v = (y - centreY) / radiusY;
        return u * u + v * v <= 1.0;
    };
    std::vector<std::uint16_t> bits(static_cast<std::size_t>(width) * height);
    // top is the box's upper y-up edge, from which coveredSamples counts rows downward.
    const double top = bottom + height;
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            bits[static_cast<std::size_t>(row) * width + column] =
                coveredSamples(left, top, column, row, inside);
        }
    }
    // The image is placed at its y-up rectangle, and drawImage turns it over.
    drawImage(coverageImage(width, height, bits, color),
              {left, bottom, static_cast<double>(width), static_cast<double>(height)});
}

void UpwardCanvas::strokeLines(std::span<const LineSegment> lines, double lineWidth,
                               const Color& color)
{
    if (lines.empty()) {
        return;
    }
    const double halfWidth = lineWidth / 2;
    // A bounding box over every segment's endpoints, padded by half the width so the sides of the
    // stroke fit inside.
    double minimumX = lines.front().from.x;
    double maximumX = minimumX;
    double minimumY = lines.front().from.y;
    double maximumY = minimumY;
    for (const LineSegment& line : lines) {
        minimumX = std::min({minimumX, line.from.x, line.to.x});
        maximumX = std::max({maximumX, line.from.x, line.to.x});
        minimumY = std::min({minimumY, line.from.y, line.to.y});
        maximumY = std::max({maximumY, line.from.y, line.to.y});
    }
    const double left = std::floor(minimumX - halfWidth);
    const double bottom = std::floor(minimumY - halfWidth);
    const auto width = static_cast<std::uint32_t>(std::ceil(maximumX + halfWidth) - left);
    const auto height = static_cast<std::uint32_t>(std::ceil(maximumY + halfWidth) - bottom);
    const double top = bottom + height;
    // One mask serves all segments and the bits are OR-ed, so a sample covered by two crossing
    // segments is still counted once.
    std::vector<std::uint16_t> bits(static_cast<std::size_t>(width) * height);
    for (const LineSegment& line : lines) {
        const double directionX = line.to.x - line.from.x;
        const double directionY = line.to.y - line.from.y;
        const double length = std::hypot(directionX, directionY);
        // A zero-length segment has no direction, so it is skipped.
        if (length == 0) {
            continue;
        }
        // Butt ends: inside means between the two ends along the line and within half the
        // width across it.
        const auto inside = [&](double x, double y) {
            // along is the projection onto the segment and across is the signed distance from its
            // line. For (0,0)→(10,0) at width 2, the sample (5, 0.9) gives along 5 and across
            // -0.9, so it is inside.
            const double along =
                ((x - line.from.x) * directionX + (y - line.from.y) * directionY) / length;
            const double across =
                ((x - line.from.x) * directionY - (y - line.from.y) * directionX) / length;
            return along >= 0 && along <= length && std::abs(across) <= halfWidth;
        };
        // Columns are limited to the segment's own x-extent, clamped to the box; every row is
        // scanned.
        const auto firstColumn = static_cast<std::uint32_t>(
            std::max(0.0, std::floor(std::min(line.from.x, line.to.x) - halfWidth - left)));
        const auto lastColumn = std::min<std::uint32_t>(
            width, static_cast<std::uint32_t>(
                       std::ceil(std::max(line.from.x, line.to.x) + halfWidth - left)));
        for (std::uint32_t row = 0; row < height; ++row) {
            for (std::uint32_t column = firstColumn; column < lastColumn; ++column) {
                bits[static_cast<std::size_t>(row) * width + column] |=
                    coveredSamples(left, top, column, row, inside);
            }
        }
    }
    drawImage(coverageImage(width, height, bits, color),
              {left, bottom, static_cast<double>(width), static_cast<double>(height)});
}

void UpwardCanvas::drawImage(const RGBA8Image& image, const Rect& rect)
{
    m_canvas.drawImage(image, downward(rect));
}

void UpwardCanvas::fillText(std::string_view text, const platform::draw::Font& font,
                            const Color& color, platform::draw::Point baselineOrigin)
{
    // Only the origin turns over; the glyphs stay upright.
    m_canvas.fillText(text, font, color, {baselineOrigin.x, height() - baselineOrigin.y});
}

RGBA8Image UpwardCanvas::image() const
{
    const std::span<const std::uint8_t> pixels = m_canvas.pixels();
    RGBA8Image image{width(), height(), std::vector<std::uint8_t>(pixels.size())};
    // Each channel is divided by alpha with rounding, capped at 255, and its order is swapped to
    // red, green, blue: premultiplied 64 at alpha 128 gives (64 × 255 + 64) / 128 = 128.
    for (std::size_t index = 0; index + 3 < pixels.size(); index += 4) {
        // Stored blue, green, red, alpha, premultiplied.
        const unsigned alpha = pixels[index + 3];
        image.pixels[index + 3] = static_cast<std::uint8_t>(alpha);
        // A fully transparent pixel keeps the zero colour bytes the vector starts with.
        if (alpha == 0) {
            continue;
        }
        for (int channelIndex = 0; channelIndex < 3; ++channelIndex) {
            const unsigned premultiplied = pixels[index + 2 - channelIndex];
            image.pixels[index + channelIndex] = static_cast<std::uint8_t>(
                std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
        }
    }
    return image;
}
