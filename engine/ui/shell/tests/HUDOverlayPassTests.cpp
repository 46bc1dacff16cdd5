#include "GPUTestFixture.h"

#include "engine/ui/shell/VollaryHUDOverlayPass.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Texture.h"

#include <cairo.h>

using namespace platform::gpu;

class HUDOverlayPass : public GPUTestFixture {};

TEST_F(HUDOverlayPass, BlendsThePremultipliedLayerOverTheFrameAndKeepsItElsewhere)
{
    auto pass = VollaryHUDOverlayPass::make(device);
    ASSERT_NE(pass, nullptr);

    // The layer: its left half half-transparent red, its right half clear.
    auto image = platform::ui::ImageSurface::make(8, 4);
    ASSERT_TRUE(image.has_value());
    cairo_t* context = cairo_create(image->cairoSurface());
    cairo_set_source_rgba(context, 1, 0, 0, 0.5);
    cairo_rectangle(context, 0, 0, 4, 4);
    cairo_fill(context);
    cairo_destroy(context);
    cairo_surface_flush(image->cairoSurface());
    ASSERT_TRUE(pass->setImage(*image));

    TextureDescriptor descriptor;
    descriptor.pixelFormat = PixelFormat::bgra8Unorm;
    descriptor.width = 8;
    descriptor.height = 4;
    descriptor.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
    auto frame = device->makeTexture(descriptor);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(queue->submitAndWait([&](CommandBuffer& commandBuffer) {
        RenderPassDescriptor clear;
        auto& color = clear.colorAttachment.emplace();
        color.texture = frame;
        color.loadAction = LoadAction::clear;
        color.clearColor = {0, 0, 1, 1};
        RenderCommandEncoder::make(commandBuffer, clear)->endEncoding();
        pass->encode(commandBuffer, frame);
    }));
    const auto pixels = queue->readBack(*frame, 0, 0);
    ASSERT_TRUE(pixels.has_value());
    const auto pixel = [&](std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
        return static_cast<int>((*pixels)[(y * 8 + x) * 4 + channel]);
    };
    // Blue, green, red in memory: half red over blue, and plain blue.
    EXPECT_NEAR(pixel(1, 1, 2), 128, 2);
    EXPECT_NEAR(pixel(1, 1, 0), 128, 2);
    EXPECT_EQ(pixel(6, 2, 2), 0);
    EXPECT_EQ(pixel(6, 2, 0), 255);
}

TEST_F(HUDOverlayPass, WithoutALayerNothingIsDrawn)
{
    auto pass = VollaryHUDOverlayPass::make(device);
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(pass->hasImage());
    TextureDescriptor descriptor;
    descriptor.pixelFormat = PixelFormat::bgra8Unorm;
    descriptor.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
    auto frame = device->makeTexture(descriptor);
    EXPECT_TRUE(queue->submitAndWait(
        [&](CommandBuffer& commandBuffer) { pass->encode(commandBuffer, frame); }));
}
