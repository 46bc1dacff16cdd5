#include "NumberAtlas.h"

#include "platform/draw/Canvas.h"

#include <string>

namespace NumberAtlas {

namespace {

constexpr platform::draw::Color darkBrown{0.15, 0.10, 0.06, 1};
constexpr platform::draw::Color red{0.82, 0.16, 0.12, 1};
constexpr platform::draw::Color gold{0.92, 0.68, 0.16, 1};

// Heavy numerals stay legible where the atlas is sampled small on the table.
const platform::draw::Font numberFont{"Sans", platform::draw::FontWeight::heavy, 44};

const platform::draw::Color& numberColor(int n)
{
    if (n == 6 || n == 8) {
        return red;
    }
    return n == 100 ? gold : darkBrown;
}

} // namespace

std::vector<std::uint8_t> draw()
{
    std::vector<std::uint8_t> pixels(std::size_t{bytesPerRow} * side, 0);
    draw(pixels);
    return pixels;
}

bool draw(std::span<std::uint8_t> pixels)
{
    platform::draw::Canvas canvas(pixels, side, side);
    if (!canvas.isValid()) {
        return false;
    }
    for (int n = 1; n <= 100; ++n) {
        const int index = n - 1;
        // The cell's top-left corner; the canvas counts y downwards from the top row.
        const double x = cellSize * (index % 10);
        const double top = cellSize * (index / 10);
        canvas.strokeRectangle({x + 10, top + 10, 82.4, 82.4}, 2.4, gold);

        const std::string text = std::to_string(n);
        const platform::draw::TextExtent extent = canvas.measureText(text, numberFont);
        // Centred by the line's measured box, the baseline raised by 4 pixels.
        const double baselineY = top + cellSize - ((cellSize - extent.height) / 2 + 4);
        canvas.fillText(text, numberFont, numberColor(n),
                        {x + (cellSize - extent.width) / 2, baselineY});
    }
    return true;
}

} // namespace NumberAtlas
