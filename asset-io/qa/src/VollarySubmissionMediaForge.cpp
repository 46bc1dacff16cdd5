#include "asset-io/qa/VollarySubmissionMediaForge.h"

#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/ui/VollaryHUDView.h"
#include "platform/ui/ImageSurface.h"

#include <cairo.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VollarySubmissionMediaForge {

namespace {

constexpr double backgroundRed = 0.04;
constexpr double backgroundGreen = 0.06;
constexpr double backgroundBlue = 0.08;

std::uint32_t premultiplied(std::uint32_t component, std::uint32_t alpha)
{
    return (component * alpha + 127) / 255;
}

// Cairo's ARGB32 copy of a straight RGBA bitmap, kept alive with the surface that reads it.
struct CairoFrame {
    std::vector<std::uint8_t> bytes;
    cairo_surface_t* surface = nullptr;

    CairoFrame() = default;
    CairoFrame(const CairoFrame&) = delete;
    CairoFrame& operator=(const CairoFrame&) = delete;
    ~CairoFrame()
    {
        if (surface != nullptr)
            cairo_surface_destroy(surface);
    }
};

bool fillCairoFrame(const platform::image::RGBA8Image& frame, CairoFrame& target)
{
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return false;
    target.bytes.assign(static_cast<std::size_t>(stride) * frame.height, 0);
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        const std::uint8_t* source =
            frame.pixels.data() + static_cast<std::size_t>(row) * frame.width * 4;
        std::uint8_t* destination = target.bytes.data() + static_cast<std::size_t>(row) * stride;
        for (std::uint32_t column = 0; column < frame.width; ++column, source += 4) {
            const std::uint32_t alpha = source[3];
            const std::uint32_t word = alpha << 24 | premultiplied(source[0], alpha) << 16 |
                                       premultiplied(source[1], alpha) << 8 |
                                       premultiplied(source[2], alpha);
            std::memcpy(destination + static_cast<std::size_t>(column) * 4, &word, 4);
        }
    }
    target.surface = cairo_image_surface_create_for_data(target.bytes.data(), CAIRO_FORMAT_ARGB32,
                                                         width, height, stride);
    return cairo_surface_status(target.surface) == CAIRO_STATUS_SUCCESS;
}

platform::image::RGBA8Image readBack(const platform::ui::ImageSurface& surface, bool opaqueRGB)
{
    platform::image::RGBA8Image result;
    result.width = surface.width();
    result.height = surface.height();
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height * 4);
    const auto source = surface.pixels();
    std::uint8_t* destination = result.pixels.data();
    for (std::uint32_t row = 0; row < result.height; ++row) {
        const std::uint8_t* line =
            source.data() + static_cast<std::size_t>(row) * surface.bytesPerRow();
        for (std::uint32_t column = 0; column < result.width; ++column, destination += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, line + static_cast<std::size_t>(column) * 4, 4);
            destination[0] = static_cast<std::uint8_t>(word >> 16);
            destination[1] = static_cast<std::uint8_t>(word >> 8);
            destination[2] = static_cast<std::uint8_t>(word);
            destination[3] = opaqueRGB ? 255 : static_cast<std::uint8_t>(word >> 24);
        }
    }
    return result;
}

} // namespace

std::optional<platform::image::RGBA8Image>
compositeLiveHUD(const platform::image::RGBA8Image& overMetalFrame,
                 const VollaryHUDViewState& state, double scale, bool opaqueRGB)
{
    if (!overMetalFrame.isValid() || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    const std::uint32_t width = overMetalFrame.width;
    const std::uint32_t height = overMetalFrame.height;

    const VollaryHUDView view(state, VollaryHUDCallbacks{});
    const platform::ui::Size points{width / scale, height / scale};
    const auto hud =
        platform::ui::renderToImage(view.body().frame(points.width, points.height), points, scale);
    if (!hud)
        return std::nullopt;

    auto output = platform::ui::ImageSurface::make(width, height);
    if (!output)
        return std::nullopt;
    CairoFrame frame;
    if (!fillCairoFrame(overMetalFrame, frame))
        return std::nullopt;

    cairo_t* context = cairo_create(output->cairoSurface());
    cairo_set_source_rgba(context, backgroundRed, backgroundGreen, backgroundBlue, 1.0);
    cairo_paint(context);

    // The frame already has the output's size, so it covers the rectangle exactly.
    cairo_set_source_surface(context, frame.surface, 0, 0);
    cairo_paint(context);

    // The HUD image is rounded up to whole pixels, so it is stretched onto the frame's size.
    cairo_save(context);
    cairo_scale(context, static_cast<double>(width) / hud->width(),
                static_cast<double>(height) / hud->height());
    cairo_set_source_surface(context, hud->cairoSurface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_paint(context);
    cairo_restore(context);

    const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(context);
    if (!drawn)
        return std::nullopt;
    cairo_surface_flush(output->cairoSurface());
    return readBack(*output, opaqueRGB);
}

} // namespace VollarySubmissionMediaForge
