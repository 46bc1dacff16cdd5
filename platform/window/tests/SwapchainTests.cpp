/*
 * Drives a real swapchain on the window and GPU device from PresentingWindowTest. One test
 * presents twelve cleared frames through three frame slots across a window resize and counts their
 * completions. Another copies a drawable into buffers between two render passes of one frame and
 * checks the bytes. A third checks that a copy that does not fit, or that comes after
 * presentation, fails the command buffer. encodeClear supplies every render pass.
 */
#include "platform/window/Window.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/FrameSlots.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Swapchain.h"

#include "GPUTestFixture.h"
#include "PresentingWindowTest.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>

using namespace platform::gpu;
using platform::window::Window;

namespace {

// Opens a 160x120 window; makeSwapchain makes each swapchain on the fixture's device.
class SwapchainTest : public PresentingWindowTest {
protected:
    SwapchainTest()
        : PresentingWindowTest("Swapchain test", 160, 120)
    {
    }

    std::shared_ptr<Swapchain> makeSwapchain() { return m_window->makeSwapchain(m_device); }
};

// A pass that only clears: the drawable is the colour attachment with a clear load action, and the
// encoder ends at once with no draws.
void encodeClear(CommandBuffer& commandBuffer, const std::shared_ptr<Drawable>& drawable,
                 ClearColor color)
{
    RenderPassDescriptor pass;
    pass.colorAttachment.emplace().drawable = drawable;
    pass.colorAttachment->loadAction = LoadAction::clear;
    pass.colorAttachment->clearColor = color;
    RenderCommandEncoder::make(commandBuffer, pass)->endEncoding();
}

} // namespace

TEST_F(SwapchainTest, PresentsClearedFramesInFlightAcrossAResize)
{
    // Counted by the completion handlers. It is read after the block ends, so all twelve handlers
    // must have run by the time the slots, swapchain and queue are destroyed.
    int presented = 0;
    {
        auto queue = m_device->makeCommandQueue();
        auto swapchain = makeSwapchain();
        ASSERT_NE(swapchain, nullptr);
        FrameSlots slots(3);
        for (int frame = 0; frame < 12; ++frame) {
            // Frames 0 to 5 expect 160 pixels wide and frames 6 to 11 expect 200. The new size
            // must therefore show in the drawable size within the same frame, after one
            // pumpEvents.
            if (frame == 6) {
                m_window->setSize(200, 150);
            }
            m_window->pumpEvents();
            swapchain->setDrawableSize(m_window->drawableWidth(), m_window->drawableHeight());
            // The slot is taken before the drawable and given back by releaseOnCompletion once the
            // command buffer completes.
            const std::size_t slot = slots.acquire();
            auto drawable = swapchain->nextDrawable();
            ASSERT_NE(drawable, nullptr);
            EXPECT_EQ(drawable->width(), frame < 6 ? 160u : 200u);
            auto commandBuffer = queue->makeCommandBuffer();
            // Red is 0.1 times the frame modulo 10: frame 3 clears with 0.3, frame 11 with 0.1.
            encodeClear(*commandBuffer, drawable, {0.1 * (frame % 10), 0.4, 0.8, 1});
            swapchain->present(drawable, *commandBuffer);
            ASSERT_TRUE(commandBuffer->commit());
            slots.releaseOnCompletion(slot, commandBuffer, [&] { ++presented; });
        }
    }
    EXPECT_EQ(presented, 12) << "every frame completed";
}

// The screen recorder's copy: taken between two passes of one frame, it holds what the first
// drew, in the drawable's byte order, and the frame still takes the second pass and presents.
TEST_F(SwapchainTest, CopiesADrawableOutBetweenPassesOfItsFrame)
{
    auto queue = m_device->makeCommandQueue();
    auto swapchain = makeSwapchain();
    ASSERT_NE(swapchain, nullptr);
    auto drawable = swapchain->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    ASSERT_TRUE(drawable->canBeCopied());
    EXPECT_EQ(drawable->pixelFormat(), PixelFormat::bgra8Unorm);
    // Four bytes a pixel: 160x120 gives 76800 bytes.
    const std::uint64_t bytes = std::uint64_t{drawable->width()} * drawable->height() * 4;
    auto first = m_device->makeBuffer(bytes, StorageMode::shared);
    // Four bytes larger, so the second copy can land at offset 4 and still fit.
    auto second = m_device->makeBuffer(bytes + 4, StorageMode::shared);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    auto commandBuffer = queue->makeCommandBuffer();
    encodeClear(*commandBuffer, drawable, {1, 0, 0, 1});
    // Recorded between the passes, this copy must capture the red clear, even though the blue
    // clear follows in the same command buffer.
    commandBuffer->copy(drawable, *first, 0);
    encodeClear(*commandBuffer, drawable, {0, 0.4, 1, 1});
    commandBuffer->copy(drawable, *second, 4);
    swapchain->present(drawable, *commandBuffer);
    ASSERT_TRUE(commandBuffer->commit());
    commandBuffer->waitUntilCompleted();
    ASSERT_EQ(commandBuffer->status(), CommandBufferStatus::completed);

    const auto pixelsOf = [](const Buffer& buffer, std::uint64_t offset, std::uint64_t length) {
        const auto contents = buffer.contents().subspan(offset, length);
        return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(contents.data()),
                                         reinterpret_cast<const std::uint8_t*>(contents.data()) +
                                             contents.size());
    };
    const std::vector<std::uint8_t> red = pixelsOf(*first, 0, bytes);
    const std::vector<std::uint8_t> blue = pixelsOf(*second, 4, bytes);
    // In BGRA byte order the red clear reads 0, 0, 255 and the blue one reads 255, about 102, 0,
    // since 0.4 times 255 is 102. Alpha is not checked.
    for (std::uint64_t index = 0; index < bytes; index += 4) {
        ASSERT_EQ(red[index + 0], 0) << index;
        ASSERT_EQ(red[index + 1], 0) << index;
        ASSERT_EQ(red[index + 2], 255) << index;
        ASSERT_EQ(blue[index + 0], 255) << index;
        ASSERT_NEAR(blue[index + 1], 102, 1) << index;
        ASSERT_EQ(blue[index + 2], 0) << index;
    }
}

// A copy the frame cannot make fails the frame rather than copying nothing unnoticed.
TEST_F(SwapchainTest, RefusesCopiesThatDoNotFit)
{
    auto queue = m_device->makeCommandQueue();
    auto swapchain = makeSwapchain();
    ASSERT_NE(swapchain, nullptr);
    const auto drawable = swapchain->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    const std::uint64_t bytes = std::uint64_t{drawable->width()} * drawable->height() * 4;
    // Exactly one frame's bytes, so only a copy at offset 0 fits.
    auto buffer = m_device->makeBuffer(bytes, StorageMode::shared);
    ASSERT_NE(buffer, nullptr);
    const std::vector<std::function<void(CommandBuffer&)>> refused = {
        // One byte short, and a destination that is not pixel-aligned.
        [&](CommandBuffer& commands) { commands.copy(drawable, *buffer, 4); },
        [&](CommandBuffer& commands) { commands.copy(drawable, *buffer, 2); },
        // After the hand-over for presentation.
        [&](CommandBuffer& commands) {
            encodeClear(commands, drawable, {0, 0, 0, 1});
            swapchain->present(drawable, commands);
            commands.copy(drawable, *buffer, 0);
        },
    };
    // Each case records on a fresh command buffer. That buffer must already report failed before
    // commit, and commit must then return false.
    for (std::size_t index = 0; index < refused.size(); ++index) {
        auto commandBuffer = queue->makeCommandBuffer();
        refused[index](*commandBuffer);
        EXPECT_EQ(commandBuffer->status(), CommandBufferStatus::failed) << index;
        EXPECT_FALSE(commandBuffer->commit()) << index;
    }
}
