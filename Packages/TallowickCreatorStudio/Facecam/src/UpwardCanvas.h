#pragma once

// A canvas addressed with the origin at the bottom-left corner and y growing upwards, as the
// self-test's drawing is given. Rectangles and text go to Cairo through platform/draw;
// ellipses and the grid's lines, which it has no call for, are rasterised here with 4 × 4
// samples per pixel and laid on as images.

#include "platform/draw/Canvas.h"

#include <cstdint>
#include <span>
#include <string_view>

struct LineSegment {
    platform::draw::Point from;
    platform::draw::Point to;
};

class UpwardCanvas {
public:
    UpwardCanvas(std::uint32_t width, std::uint32_t height);

    bool isValid() const { return m_canvas.isValid(); }
    std::uint32_t width() const { return m_canvas.width(); }
    std::uint32_t height() const { return m_canvas.height(); }

    void fill(const platform::draw::Color& color);
    void fillRectangle(const platform::draw::Rect& rect, const platform::draw::Color& color);
    void fillEllipse(const platform::draw::Rect& bounds, const platform::draw::Color& color);
    // All segments as one stroke with butt ends: where they cross, the colour is laid once.
    void strokeLines(std::span<const LineSegment> lines, double lineWidth,
                     const platform::draw::Color& color);
    void drawImage(const platform::image::RGBA8Image& image, const platform::draw::Rect& rect);
    void fillText(std::string_view text, const platform::draw::Font& font,
                  const platform::draw::Color& color, platform::draw::Point baselineOrigin);

    // Straight-alpha RGBA, rows from the top.
    platform::image::RGBA8Image image() const;

private:
    platform::draw::Rect downward(const platform::draw::Rect& rect) const;

    platform::draw::Canvas m_canvas;
};
