#pragma once

// A bitmap to draw into: premultiplied 8-bit pixels stored blue, green, red, alpha in memory
// (Cairo's ARGB32 on a little-endian machine), rows from the top, cleared to transparent
// black. Coordinates are in pixels with the origin at the top-left corner and y growing
// downwards.

#include "platform/draw/Color.h"
#include "platform/draw/Font.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform::draw {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Premultiplied pixels laid out as a canvas's (blue, green, red, alpha in memory), rows
// `bytesPerRow` apart, such as another canvas's or a rendered view's. Borrowed, not owned.
struct PremultipliedPixels {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
};

// The logical box of one line of text: its advance width, its line height, and how far below
// the box's top the baseline lies.
struct TextExtent {
    double width = 0;
    double height = 0;
    double baseline = 0;
};

class Canvas {
public:
    // A zero size, or one too large for a bitmap, gives a canvas that is not valid: it draws
    // nothing and has no pixels.
    Canvas(std::uint32_t width, std::uint32_t height);
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool isValid() const;
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t bytesPerRow() const { return m_width * 4; }

    // Paints the colour over the whole canvas.
    void fill(const Color& color);
    // Strokes the outline of the rectangle, centred on its edges.
    void strokeRectangle(const Rect& rect, double lineWidth, const Color& color);

    // Draws the image over the rectangle, stretched to fill it exactly. Samples beyond the
    // image's edge repeat its edge pixels, so a stretched image has no faded border. False,
    // drawing nothing, for a canvas that is not valid, an empty or malformed image, or one
    // larger than a canvas may be.
    bool drawImage(const PremultipliedPixels& image, const Rect& destination);
    // The same for straight-alpha RGBA pixels, premultiplied first.
    bool drawImage(const image::RGBA8Image& image, const Rect& destination);

    TextExtent measureText(std::string_view text, const Font& font) const;
    // Fills one line of text whose baseline starts at `baselineOrigin`.
    void fillText(std::string_view text, const Font& font, const Color& color,
                  Point baselineOrigin);

    // width × height pixels, bytesPerRow apart; empty for a canvas that is not valid.
    std::span<const std::uint8_t> pixels() const;

private:
    struct Surface;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    std::unique_ptr<Surface> m_surface;
};

} // namespace platform::draw
