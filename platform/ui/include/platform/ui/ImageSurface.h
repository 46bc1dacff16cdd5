#pragma once

// Rendering a view to an image: ARGB32 pixels (premultiplied alpha, bytes blue, green, red,
// alpha in memory on a little-endian machine) that start fully transparent.

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include "platform/draw/Canvas.h"
#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform::ui {

class ImageSurface {
public:
    // Either side at most this many pixels, and at most this many pixels in all.
    static constexpr std::uint32_t maximumDimension = draw::Canvas::maximumDimension;
    static constexpr std::uint64_t maximumPixelCount = std::uint64_t{1} << 26;

    // None for a zero size, a size over the limits, or when the bitmap cannot be made.
    static std::optional<ImageSurface> make(std::uint32_t width, std::uint32_t height);
    // The same over width × height pixels it borrows, rows without padding, which must outlive
    // it, such as a buffer the pixels are uploaded from; none also when the pixels are fewer.
    static std::optional<ImageSurface> over(std::span<std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height);

    std::uint32_t width() const { return m_canvas.width(); }
    std::uint32_t height() const { return m_canvas.height(); }
    std::uint32_t bytesPerRow() const { return m_canvas.bytesPerRow(); }
    // height × bytesPerRow bytes, with everything drawn so far.
    std::span<const std::uint8_t> pixels() const { return m_canvas.pixels(); }

    // The pixels with straight alpha, r, g, b, a, rows without padding.
    image::RGBA8Image toRGBA8Image() const { return m_canvas.toRGBA8Image(); }

private:
    friend class ViewLayout;

    explicit ImageSurface(draw::Canvas canvas);

    draw::Canvas m_canvas;
};

// The view laid out in `size` points and drawn at `scale` pixels per point over a transparent
// background. The image is size × scale pixels, rounded up to whole pixels. None when the size
// or scale is not positive and finite or the image would exceed the surface limits.
std::optional<ImageSurface> renderToImage(const View& view, Size size, double scale);

} // namespace platform::ui
