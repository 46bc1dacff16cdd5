#include "RenderTestSupport.h"
#include "XvfbDisplay.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace platform::gpu;
using platform::window::Window;

namespace {

// A window under the test display, a device that can present to it with the validation
// layer on, and the test world's vault of boxes.
class OnScreenRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        std::string whyUnavailable;
        m_window = Window::make("Renderer test", 320, 180, &whyUnavailable);
        if (m_window == nullptr) {
            GTEST_SKIP() << "No window: " << whyUnavailable;
        }
        DeviceOptions options = validatingDeviceOptions([this](const ValidationMessage& message) {
            const std::lock_guard lock(m_mutex);
            m_messages.push_back(message.text);
        });
        options.instanceExtensions = m_window->vulkanInstanceExtensions();
        options.deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        m_device = Device::makeSystemDefault(options, &whyUnavailable);
        if (m_device == nullptr) {
            GTEST_SKIP() << "No GPU device with a swapchain: " << whyUnavailable;
        }
        m_swapchain =
            Swapchain::make(m_device, m_window->makeVulkanSurface(m_device->vulkanInstance()),
                            m_window->drawableWidth(), m_window->drawableHeight());
        ASSERT_NE(m_swapchain, nullptr);
        render_test::writeUnitBox(m_vaultFolder.path(), "TestBoard");
        render_test::writeUnitBox(m_vaultFolder.path(), "TestCube");
        m_vault = render_test::makeVault(m_device, m_vaultFolder.path(), {"TestBoard", "TestCube"});
    }

    void TearDown() override
    {
        m_vault.reset();
        m_swapchain.reset();
        if (m_device != nullptr) {
            m_device->waitUntilIdle();
        }
        m_device.reset();
        const std::lock_guard lock(m_mutex);
        for (const std::string& message : m_messages) {
            ADD_FAILURE() << "Validation: " << message;
        }
    }

    // One display frame as the stage view's timer would run it.
    void drawFrame(VollaryMetal4Renderer& renderer)
    {
        m_window->pumpEvents();
        m_swapchain->setDrawableSize(m_window->drawableWidth(), m_window->drawableHeight());
        renderer.draw(*m_swapchain);
    }

    // The start-up cache of the test's renderers, not the user's.
    render_test::ScratchFolder m_cacheHome;
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME", m_cacheHome.path().c_str()};
    std::unique_ptr<Window> m_window;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::shared_ptr<Device> m_device;
    std::shared_ptr<Swapchain> m_swapchain;
    render_test::ScratchFolder m_vaultFolder;
    std::shared_ptr<VollaryMeshVault> m_vault;
};

} // namespace

TEST_F(OnScreenRendererTest, DrawsFramesInFlightStepsTheWorldAndRecordsTheirTime)
{
    auto world = std::make_shared<VollaryTestWorld>();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    std::vector<float> steps;
    renderer->setOnFrameStep([&](float dt) {
        steps.push_back(dt);
        world->step(dt);
    });

    for (int frame = 0; frame < 8; ++frame) {
        drawFrame(*renderer);
    }
    ASSERT_EQ(steps.size(), 8u);
    for (const float dt : steps) {
        EXPECT_GE(dt, 0.001f);
        EXPECT_LE(dt, 0.5f);
    }
    // Completion happens on another thread; the first frames complete soon.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (renderer->lastRenderFrameMs() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(renderer->lastRenderFrameMs(), 0);
    EXPECT_NE(renderer->smoothedFPS(), 120);
}

TEST_F(OnScreenRendererTest, TargetsReplacedWhileFramesAreInFlightStayAliveUntilTheyComplete)
{
    auto world = std::make_shared<VollaryTestWorld>();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    drawFrame(*renderer);
    drawFrame(*renderer);
    // The capture re-creates the targets for its own size while the two frames may still be
    // in flight, and takes a frame slot of its own.
    const auto capture = renderer->renderOffscreenRetinaFrame(333, 222);
    ASSERT_TRUE(capture.image);
    EXPECT_EQ(capture.image->width, 333u);
    drawFrame(*renderer);
    // A smaller window than the smallest targets, then a resize while frames are in flight.
    m_window->setSize(40, 30);
    drawFrame(*renderer);
    m_window->setSize(480, 270);
    for (int frame = 0; frame < 4; ++frame) {
        drawFrame(*renderer);
    }
    renderer.reset(); // waits for the frames in flight
}

// A frame's completion handler shares only the frame times with the renderer. Had it held
// the renderer, dropping the last other reference while the handler runs would leave the
// destructor to the completion thread, which would then wait for itself.
TEST_F(OnScreenRendererTest, DroppingTheLastReferenceAsAFrameCompletesDestroysTheRendererAtOnce)
{
    auto world = std::make_shared<VollaryTestWorld>();
    for (int round = 0; round < 4; ++round) {
        auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
        ASSERT_NE(renderer, nullptr);
        drawFrame(*renderer);
        const std::weak_ptr<VollaryMetal4Renderer> observer = renderer;
        // Spinning rather than sleeping, so that the reference goes while the completion
        // handler may still be running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (renderer->lastRenderFrameMs() == 0 && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_GT(renderer->lastRenderFrameMs(), 0) << "the frame did not complete";
        renderer.reset();
        EXPECT_TRUE(observer.expired()) << "something else still holds the renderer";
    }
}
