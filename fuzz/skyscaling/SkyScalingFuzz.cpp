// Feeds arbitrary pictures and sizes to the image scaler that fits the sky picture to its
// texture. The input gives the target's size, the picture's size and its pixels; a picture
// larger than the bytes given repeats them. The scaler works on each axis apart, so targets one
// side of which is the sky texture's own (1024 wide, or 512 high) take the sky's path along
// that axis without the cost of a whole sky texture per run.
//
// Whatever the picture, the result has exactly the size asked for, its colour never exceeds
// its alpha (it is premultiplied), every channel stays between the darkest and the brightest of
// the picture's premultiplied channel, a picture of one colour stays that colour, and a picture
// of the target's own size is only premultiplied.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "platform/image/ImageScaling.h"
#include "platform/image/RGBA8Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

namespace image = platform::image;

// Larger pictures and targets only repeat the same loops for longer. The edges of the scaler
// lie along each axis on its own (enlarging, shrinking, the same size, one pixel, ratios that
// are not whole, the sky texture's 1024 columns or 512 rows), and every one of them is reached
// within these bounds: a side of up to 1024, 2048 pixels a picture.
constexpr std::uint32_t largestSide = 1024;
constexpr std::uint64_t largestPixelCount = 2048;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// One side within the bounds, from two bytes.
std::uint32_t side(FuzzInput& input)
{
    return 1 + input.integer<std::uint16_t>() % largestSide;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// The shorter side, so that a sky side stays whole, or the longer once the shorter is a pixel.
void halveShorterSide(Size& size)
{
    const bool widthIsShorter = size.width <= size.height;
    std::uint32_t& shorter = widthIsShorter ? size.width : size.height;
    std::uint32_t& longer = widthIsShorter ? size.height : size.width;
    std::uint32_t& halved = shorter > 1 ? shorter : longer;
    halved = std::max<std::uint32_t>(halved / 2, 1);
}

Size limited(Size size)
{
    while (std::uint64_t{size.width} * size.height > largestPixelCount) {
        halveShorterSide(size);
    }
    return size;
}

// The scaler blends, for every target row, the source rows it draws on across the picture's
// whole width, then every target pixel from the columns it draws on: its work grows with the
// picture's width times the rows of both, and with the target's height times the columns of
// both. Each stays within the reach of a sky side (a 1024-pixel row, or a 512-pixel column, at
// either end), and larger products only repeat the same loops.
constexpr std::uint64_t largestAxisWork = 4096;

void limitWork(Size& target, Size& source)
{
    const auto rowWork = [&] {
        return std::uint64_t{source.width} * (std::uint64_t{source.height} + target.height);
    };
    const auto columnWork = [&] {
        return std::uint64_t{target.height} * (std::uint64_t{source.width} + target.width);
    };
    while (rowWork() > largestAxisWork || columnWork() > largestAxisWork) {
        const bool sourceIsLarger = std::uint64_t{source.width} * source.height >=
                                    std::uint64_t{target.width} * target.height;
        halveShorterSide(sourceIsLarger ? source : target);
    }
}

image::RGBA8Image picture(Size size, std::span<const std::uint8_t> pixels)
{
    image::RGBA8Image result{size.width, size.height, {}};
    result.pixels.resize(std::uint64_t{size.width} * size.height * 4, 0);
    if (!pixels.empty()) {
        for (std::size_t index = 0; index < result.pixels.size(); ++index) {
            result.pixels[index] = pixels[index % pixels.size()];
        }
    }
    return result;
}

std::uint8_t premultipliedChannel(const std::uint8_t* pixel, int channel)
{
    if (channel == 3) {
        return pixel[3];
    }
    return static_cast<std::uint8_t>(std::lround(pixel[channel] * pixel[3] / 255.0));
}

image::RGBA8Image premultiplied(const image::RGBA8Image& source)
{
    image::RGBA8Image result = source;
    for (std::size_t at = 0; at < result.pixels.size(); at += 4) {
        for (int channel = 0; channel < 4; ++channel) {
            result.pixels[at + channel] = premultipliedChannel(&source.pixels[at], channel);
        }
    }
    return result;
}

void checkScaled(const image::RGBA8Image& source, const image::RGBA8Image& scaled, Size target)
{
    require(scaled.width == target.width && scaled.height == target.height && scaled.isValid());
    const image::RGBA8Image expected = premultiplied(source);
    if (source.width == target.width && source.height == target.height) {
        require(scaled == expected);
        return;
    }
    std::array<std::uint8_t, 4> darkest{255, 255, 255, 255};
    std::array<std::uint8_t, 4> brightest{0, 0, 0, 0};
    for (std::size_t at = 0; at < expected.pixels.size(); at += 4) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
            darkest[channel] = std::min(darkest[channel], expected.pixels[at + channel]);
            brightest[channel] = std::max(brightest[channel], expected.pixels[at + channel]);
        }
    }
    const bool isOneColour = darkest == brightest;
    for (std::size_t at = 0; at < scaled.pixels.size(); at += 4) {
        const std::uint8_t* pixel = &scaled.pixels[at];
        for (std::size_t channel = 0; channel < 4; ++channel) {
            if (channel < 3) {
                require(pixel[channel] <= pixel[3]);
            }
            if (isOneColour) {
                require(pixel[channel] == darkest[channel]);
            }
            // Rounding each weighted sum may land one step outside, never more.
            require(pixel[channel] + 1 >= darkest[channel] &&
                    pixel[channel] <= brightest[channel] + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    constexpr std::size_t headerBytes = 8;
    FuzzInput input(bytes.first(std::min(size, headerBytes)));
    Size target = limited({side(input), side(input)});
    Size sourceSize = limited({side(input), side(input)});
    limitWork(target, sourceSize);
    const image::RGBA8Image source =
        picture(sourceSize, bytes.subspan(std::min(size, headerBytes)));
    checkScaled(source, image::premultipliedScaledToFill(source, target.width, target.height),
                target);
    return 0;
}
