#include "asset-io/qa/VollarySubmissionMediaForge.h"

#include "engine/ui/VollaryHUDCallbacks.h"
#include "engine/ui/VollaryHUDView.h"
#include "platform/draw/Canvas.h"
#include "platform/ui/ImageSurface.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VollarySubmissionMediaForge {

namespace {

constexpr platform::draw::Color background{0.04, 0.06, 0.08, 1.0};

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

} // namespace

std::optional<platform::image::RGBA8Image>
compositeLiveHUD(const platform::image::RGBA8Image& overMetalFrame,
                 const VollaryHUDViewState& state, double scale, CompositeAlpha opaqueRGB)
{
    if (!overMetalFrame.isValid() || !std::isfinite(scale) || scale <= 0) {
        return std::nullopt;
    }
    const std::uint32_t width = overMetalFrame.width;
    const std::uint32_t height = overMetalFrame.height;

    const VollaryHUDView view(state, VollaryHUDCallbacks{});
    const platform::ui::Size points{width / scale, height / scale};
    const auto hud =
        platform::ui::renderToImage(view.body().frame(points.width, points.height), points, scale);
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
    return readBack(output, opaqueRGB);
}

} // namespace VollarySubmissionMediaForge
