/*
 * Checks that HUDOverlayPass composites a premultiplied layer image over a frame texture on the
 * fixture's GPU device and queue. A layer is built as an 8×4 view, handed to the pass either by
 * copying a rendered image with setImage or by drawing straight into it with drawImage. The pass
 * is then encoded after a clear to opaque blue in the same command buffer, and the read-back
 * pixels are compared. A second test checks that a pass with no image still encodes and submits.
 */
#include "GPUTestFixture.h"

#include "engine/ui/shell/HUDOverlayPass.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include <array>
#include <functional>

using namespace platform::gpu;

class HUDOverlayPassTest : public GPUTestFixture {};

TEST_F(HUDOverlayPassTest, BlendsThePremultipliedLayerOverTheFrameAndKeepsItElsewhere)
{
    // The layer: its left half half-transparent red, its right half clear.
    using namespace platform::ui;
    // Four columns of red at alpha 0.5 beside four clear columns, so pixel x 1 falls in the red
    // half and x 6 in the clear half.
    const View layer =
        horizontalStack(VerticalAlignment::center, 0,
                        {shape(Shape::rectangle(), Color::srgb(1, 0, 0, 0.5)).frame(4, 4),
                         shape(Shape::rectangle(), Colors::clear).frame(4, 4)});
    auto image = renderToImage(layer, {8, 4}, 1);
    ASSERT_TRUE(image.has_value());
    const auto layerAlpha = [&](std::uint32_t x, std::uint32_t y) {
        // Byte offset of channel 3 (alpha) of pixel (x, y): whole rows by bytesPerRow, then four
        // bytes per pixel.
        return static_cast<int>(image->pixels()[y * image->bytesPerRow() + x * 4 + 3]);
    };
    // Alpha 0.5 of 255 is 127.5, which the image holds as 128.
    ASSERT_EQ(layerAlpha(1, 1), 128);
    ASSERT_EQ(layerAlpha(6, 2), 0);

    // The layer copied from its image, and drawn straight into the upload buffer.
    const std::array<std::function<bool(HUDOverlayPass&)>, 2> ways{
        [&](HUDOverlayPass& pass) { return pass.setImage(*image); },
        [&](HUDOverlayPass& pass) {
            return pass.drawImage(8, 4, [&](ImageSurface& target) {
                ViewLayout(layer, {8, 4}).draw(target);
            });
        }};
    // Each way gets its own new pass, so the second way does not start from the image the first
    // one left behind.
    for (std::size_t way = 0; way < ways.size(); ++way) {
        auto pass = HUDOverlayPass::make(m_device);
        ASSERT_NE(pass, nullptr);
        ASSERT_TRUE(ways[way](*pass)) << way;

        TextureDescriptor descriptor;
        descriptor.pixelFormat = PixelFormat::bgra8Unorm;
        descriptor.width = 8;
        descriptor.height = 4;
        descriptor.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
        auto frame = m_device->makeTexture(descriptor);
        ASSERT_NE(frame, nullptr);
        // The clear pass ends its encoding before the overlay is encoded into the same command
        // buffer, so the layer is blended over the blue and not over undefined contents.
        ASSERT_TRUE(m_queue->submitAndWait([&](CommandBuffer& commandBuffer) {
            RenderPassDescriptor clear;
            auto& color = clear.colorAttachment.emplace();
            color.texture = frame;
            color.loadAction = LoadAction::clear;
            color.clearColor = {0, 0, 1, 1};
            RenderCommandEncoder::make(commandBuffer, clear)->endEncoding();
            pass->encode(commandBuffer, frame);
        }));
        const auto pixels = m_queue->readBack(*frame, 0, 0);
        ASSERT_TRUE(pixels.has_value());
        const auto pixel = [&](std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
            // The index takes rows of 8 pixels at 4 bytes each with no padding.
            return static_cast<int>((*pixels)[(y * 8 + x) * 4 + channel]);
        };
        // Blue, green, red in memory: half red over blue, and plain blue.
        EXPECT_NEAR(pixel(1, 1, 2), 128, 2) << way;
        EXPECT_NEAR(pixel(1, 1, 0), 128, 2) << way;
        // Where the layer's alpha is 0 the frame stays blue 255 with no red.
        EXPECT_EQ(pixel(6, 2, 2), 0) << way;
        EXPECT_EQ(pixel(6, 2, 0), 255) << way;
    }
}

TEST_F(HUDOverlayPassTest, WithoutALayerNothingIsDrawn)
{
    auto pass = HUDOverlayPass::make(m_device);
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(pass->hasImage());
    TextureDescriptor descriptor;
    descriptor.pixelFormat = PixelFormat::bgra8Unorm;
    descriptor.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
    auto frame = m_device->makeTexture(descriptor);
    // The only check is that encoding with no layer set submits and completes.
    EXPECT_TRUE(m_queue->submitAndWait(
        [&](CommandBuffer& commandBuffer) { pass->encode(commandBuffer, frame); }));
}
