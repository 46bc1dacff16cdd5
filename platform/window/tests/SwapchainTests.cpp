#include "platform/window/Window.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/FrameSlots.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Swapchain.h"

#include "GPUTestFixture.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace platform::gpu;
using platform::window::Window;

TEST(Swapchain, PresentsClearedFramesInFlightAcrossAResize)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    std::string whyUnavailable;
    auto window = Window::make("Swapchain test", 160, 120, &whyUnavailable);
    if (window == nullptr) {
        GTEST_SKIP() << "No window: " << whyUnavailable;
    }
    std::mutex mutex;
    std::vector<std::string> messages;
    DeviceOptions options = validatingDeviceOptions([&](const ValidationMessage& message) {
        const std::lock_guard lock(mutex);
        messages.push_back(message.text);
    });
    options.instanceExtensions = window->vulkanInstanceExtensions();
    options.deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    auto device = Device::makeSystemDefault(options, &whyUnavailable);
    if (device == nullptr) {
        GTEST_SKIP() << "No GPU device with a swapchain: " << whyUnavailable;
    }
    int presented = 0;
    {
        auto queue = device->makeCommandQueue();
        auto swapchain =
            Swapchain::make(device, window->makeVulkanSurface(device->vulkanInstance()),
                            window->drawableWidth(), window->drawableHeight());
        ASSERT_NE(swapchain, nullptr);
        FrameSlots slots(3);
        for (int frame = 0; frame < 12; ++frame) {
            if (frame == 6) {
                window->setSize(200, 150);
            }
            window->pumpEvents();
            swapchain->setDrawableSize(window->drawableWidth(), window->drawableHeight());
            const std::size_t slot = slots.acquire();
            auto drawable = swapchain->nextDrawable();
            ASSERT_NE(drawable, nullptr);
            EXPECT_EQ(drawable->width(), frame < 6 ? 160u : 200u);
            auto commandBuffer = queue->makeCommandBuffer();
            RenderPassDescriptor pass;
            pass.colorAttachment.emplace().drawable = drawable;
            pass.colorAttachment->loadAction = LoadAction::clear;
            pass.colorAttachment->clearColor = {0.1 * (frame % 10), 0.4, 0.8, 1};
            RenderCommandEncoder::make(*commandBuffer, pass)->endEncoding();
            swapchain->present(drawable, *commandBuffer);
            ASSERT_TRUE(commandBuffer->commit());
            slots.releaseOnCompletion(slot, commandBuffer, [&] { ++presented; });
        }
    }
    EXPECT_EQ(presented, 12) << "every frame completed";
    device->waitUntilIdle();
    device.reset();
    const std::lock_guard lock(mutex);
    for (const std::string& message : messages) {
        ADD_FAILURE() << "Validation: " << message;
    }
}
