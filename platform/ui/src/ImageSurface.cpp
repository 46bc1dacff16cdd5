#include "platform/ui/ImageSurface.h"

#include "platform/ui/ViewLayout.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <utility>

namespace platform::ui {

std::optional<ImageSurface> ImageSurface::make(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > maximumDimension || height > maximumDimension ||
        std::uint64_t{width} * height > maximumPixelCount) {
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return ImageSurface(surface, width, height);
}

ImageSurface::ImageSurface(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height)
    : m_surface(surface)
    , m_width(width)
    , m_height(height)
{
}

ImageSurface::~ImageSurface()
{
    if (m_surface) {
        cairo_surface_destroy(m_surface);
    }
}

ImageSurface::ImageSurface(ImageSurface&& other) noexcept
    : m_surface(std::exchange(other.m_surface, nullptr))
    , m_width(std::exchange(other.m_width, 0))
    , m_height(std::exchange(other.m_height, 0))
{
}

ImageSurface& ImageSurface::operator=(ImageSurface&& other) noexcept
{
    if (this != &other) {
        if (m_surface) {
            cairo_surface_destroy(m_surface);
        }
        m_surface = std::exchange(other.m_surface, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
    }
    return *this;
}

std::uint32_t ImageSurface::bytesPerRow() const
{
    return m_surface ? static_cast<std::uint32_t>(cairo_image_surface_get_stride(m_surface)) : 0;
}

std::span<const std::uint8_t> ImageSurface::pixels() const
{
    if (!m_surface) {
        return {};
    }
    cairo_surface_flush(m_surface);
    return {cairo_image_surface_get_data(m_surface), std::size_t{bytesPerRow()} * m_height};
}

image::RGBA8Image ImageSurface::toRGBA8Image() const
{
    image::RGBA8Image image{m_width, m_height, {}};
    const std::span<const std::uint8_t> source = pixels();
    if (source.empty()) {
        return {};
    }
    image.pixels.resize(std::size_t{m_width} * m_height * 4);
    const std::size_t stride = bytesPerRow();
    for (std::uint32_t y = 0; y < m_height; ++y) {
        for (std::uint32_t x = 0; x < m_width; ++x) {
            const std::uint8_t* pixel = &source[y * stride + std::size_t{x} * 4];
            std::uint8_t* target = &image.pixels[(std::size_t{y} * m_width + x) * 4];
            const unsigned alpha = pixel[3];
            const auto straight = [alpha](unsigned premultiplied) {
                return static_cast<std::uint8_t>(
                    alpha == 0 ? 0 : std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
            };
            target[0] = straight(pixel[2]);
            target[1] = straight(pixel[1]);
            target[2] = straight(pixel[0]);
            target[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return image;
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
