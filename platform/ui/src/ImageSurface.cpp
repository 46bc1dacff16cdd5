/*
 * Makes image surfaces for views to be drawn into, either owning fresh pixels or drawing over a
 * caller's buffer, and renders a view into a new one. Both makers check the size limits before
 * building the canvas, and return nothing when the limits or the canvas fail. renderToImage lays
 * the view out in points and draws it at the given scale.
 */
#include "platform/ui/ImageSurface.h"

#include "platform/ui/ViewLayout.h"

#include <cmath>
#include <utility>

namespace platform::ui {

namespace {

// The pixel count is multiplied in 64 bits, so two large sides cannot wrap around before they are
// compared.
bool fitsSurfaceLimits(std::uint32_t width, std::uint32_t height)
{
    return width != 0 && height != 0 && width <= ImageSurface::maximumDimension &&
           height <= ImageSurface::maximumDimension &&
           std::uint64_t{width} * height <= ImageSurface::maximumPixelCount;
}

} // namespace

std::optional<ImageSurface> ImageSurface::make(std::uint32_t width, std::uint32_t height)
{
    if (!fitsSurfaceLimits(width, height)) {
        return std::nullopt;
    }
    draw::Canvas canvas(width, height);
    if (!canvas.isValid()) {
        return std::nullopt;
    }
    return ImageSurface(std::move(canvas));
}

std::optional<ImageSurface> ImageSurface::over(std::span<std::uint8_t> pixels, std::uint32_t width,
                                               std::uint32_t height)
{
    if (!fitsSurfaceLimits(width, height)) {
        return std::nullopt;
    }
    draw::Canvas canvas(pixels, width, height);
    if (!canvas.isValid()) {
        return std::nullopt;
    }
    return ImageSurface(std::move(canvas));
}

ImageSurface::ImageSurface(draw::Canvas canvas)
    : m_canvas(std::move(canvas))
{
}

std::optional<ImageSurface> renderToImage(const View& view, Size size, double scale)
{
    const auto positiveFinite = [](double value) {
        return std::isfinite(value) && value > 0;
    };
    if (!positiveFinite(size.width) || !positiveFinite(size.height) || !positiveFinite(scale)) {
        return std::nullopt;
    }
    // A sliver of a pixel left by rounding noise does not add a whole column or row.
    const double width = std::ceil(size.width * scale - 1e-6);
    const double height = std::ceil(size.height * scale - 1e-6);
    // Checked before the casts below. For example, 100.2 points at scale 2 gives ceil(200.4) = 201
    // pixels.
    if (width > ImageSurface::maximumDimension || height > ImageSurface::maximumDimension) {
        return std::nullopt;
    }
    std::optional<ImageSurface> image =
        ImageSurface::make(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!image) {
        return std::nullopt;
    }
    ViewLayout(view, size).draw(*image, scale);
    return image;
}

} // namespace platform::ui
