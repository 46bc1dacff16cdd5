#include "PresentingWindowTest.h"
#include "RenderTestSupport.h"

#include "engine/render/FrameTiming.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace platform::gpu;
using platform::window::Window;

namespace {

// A window under the test display, a device that can present to it with the validation
// layer on, and the test world's vault of boxes.
class OnScreenRendererTest : public PresentingWindowTest {
protected:
    OnScreenRendererTest()
        : PresentingWindowTest("Renderer test", 320, 180)
    {
    }

    void SetUp() override
    {
        PresentingWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_swapchain = m_window->makeSwapchain(m_device);
        ASSERT_NE(m_swapchain, nullptr);
        render_test::writeUnitBox(m_vaultFolder.path(), "TestBoard");
        render_test::writeUnitBox(m_vaultFolder.path(), "TestCube");
        m_vault = render_test::makeVault(m_device, m_vaultFolder.path(), {"TestBoard", "TestCube"});
    }

    void TearDown() override
    {
        m_vault.reset();
        m_swapchain.reset();
        PresentingWindowTest::TearDown();
    }

    // One display frame as the stage view's timer would run it.
    void drawFrame(VollaryMetal4Renderer& renderer)
    {
        m_window->pumpEvents();
        m_swapchain->setDrawableSize(m_window->drawableWidth(), m_window->drawableHeight());
        renderer.draw(*m_swapchain);
    }

    // The start-up cache of the test's renderers, never the user's.
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME",
                                          render_test::sharedStartupCacheHome().c_str()};
    std::shared_ptr<Swapchain> m_swapchain;
    render_test::ScratchFolder m_vaultFolder;
    std::shared_ptr<VollaryMeshVault> m_vault;
};

} // namespace

TEST_F(OnScreenRendererTest, DrawsFramesInFlightStepsTheWorldAndRecordsTheirTime)
{
    auto world = std::make_shared<TestWorld>();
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
        EXPECT_LE(dt, FrameTiming::longestFrameStepSeconds);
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
    auto world = std::make_shared<TestWorld>();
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
    auto world = std::make_shared<TestWorld>();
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

namespace {

// The application's 2D layer stand-in: red, green and blue over the top-left, top-right and
// bottom-left quarters of a 320 × 180 window, nothing over the bottom-right one, where the 3D
// frame shows.
constexpr const char* quarterVertexShader = R"(#version 450
void main() {
    gl_Position = vec4(vec2[3](vec2(-1, -1), vec2(3, -1), vec2(-1, 3))[gl_VertexIndex], 0, 1);
})";
constexpr const char* quarterFragmentShader = R"(#version 450
layout(location = 0) out vec4 fragColor;
void main() {
    bool right = gl_FragCoord.x >= 160.0;
    bool bottom = gl_FragCoord.y >= 90.0;
    if (right && bottom) {
        discard;
    }
    fragColor = right ? vec4(0, 1, 0, 1) : (bottom ? vec4(0, 0, 1, 1) : vec4(1, 0, 0, 1));
})";

std::shared_ptr<GraphicsPipeline> quarterOverlayPipeline(const std::shared_ptr<Device>& device)
{
    const auto module = [&](const char* source, ShaderStage stage) {
        const SpirvCompilation compilation = compileGLSL(source, stage, "overlay");
        EXPECT_TRUE(compilation.succeeded()) << compilation.diagnostics;
        return device->makeShaderModule(compilation.words, stage);
    };
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader = module(quarterVertexShader, ShaderStage::vertex);
    descriptor.fragmentShader = module(quarterFragmentShader, ShaderStage::fragment);
    descriptor.colorAttachment = ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm};
    return GraphicsPipeline::make(device, descriptor);
}

// What the tap's listener was handed, kept beyond the call.
struct TappedFrames {
    struct Frame {
        std::vector<std::uint8_t> bytes;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bytesPerRow = 0;
        PixelFormat pixelFormat = PixelFormat::rgba8Unorm;
        std::uint64_t frameNumber = 0;
        std::thread::id thread;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;

    VollaryMetal4Renderer::WindowFrameListener listener()
    {
        return [this](const VollaryMetal4Renderer::WindowFrame& frame) {
            const std::lock_guard lock(mutex);
            frames.push_back({{frame.bytes.begin(), frame.bytes.end()},
                              frame.width,
                              frame.height,
                              frame.bytesPerRow,
                              frame.pixelFormat,
                              frame.frameNumber,
                              std::this_thread::get_id()});
            changed.notify_all();
        };
    }

    // False when fewer than count frames came within the patience.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return frames.size() >= count; });
    }

    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return frames.size();
    }
};

// Pixel (x, y) of a tapped frame as red, green, blue.
std::array<int, 3> colorAt(const TappedFrames::Frame& frame, std::uint32_t x, std::uint32_t y)
{
    const std::uint8_t* pixel = frame.bytes.data() + std::size_t{y} * frame.bytesPerRow + x * 4;
    return {pixel[2], pixel[1], pixel[0]};
}

platform::image::RGBA8Image opaqueImageOf(const TappedFrames::Frame& frame)
{
    platform::image::RGBA8Image image;
    image.width = frame.width;
    image.height = frame.height;
    image.pixels.resize(std::size_t{frame.width} * frame.height * 4);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const auto [red, green, blue] = colorAt(frame, x, y);
            std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * frame.width + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(red);
            pixel[1] = static_cast<std::uint8_t>(green);
            pixel[2] = static_cast<std::uint8_t>(blue);
            pixel[3] = 255;
        }
    }
    return image;
}

// Only the bottom-right quarter of an image, the rest black.
platform::image::RGBA8Image bottomRightQuarter(platform::image::RGBA8Image image)
{
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (x < image.width / 2 || y < image.height / 2) {
                std::uint8_t* pixel = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
        }
    }
    return image;
}

} // namespace

// The recorder's frames are the window as shown: the 3D frame with the overlay on top, the
// right way up and in the drawable's byte order, handed over in order off the drawing thread;
// the scene's frames are the same frames before the overlay.
TEST_F(OnScreenRendererTest, HandsTheListenerEachFinishedFrameWithTheOverlayOnTop)
{
    // Before the renderer, which may still hand frames over while it goes.
    TappedFrames tapped;
    auto world = std::make_shared<TestWorld>();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    const auto pipeline = quarterOverlayPipeline(m_device);
    ASSERT_NE(pipeline, nullptr);
    renderer->setOnEncodeOverlay(
        [&](CommandBuffer& commandBuffer, const std::shared_ptr<Drawable>& drawable) {
            RenderPassDescriptor pass;
            pass.colorAttachment.emplace().drawable = drawable;
            pass.colorAttachment->loadAction = LoadAction::load;
            const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
            encoder->setRenderPipelineState(*pipeline);
            encoder->drawPrimitives(0, 3);
            encoder->endEncoding();
        });
    EXPECT_EQ(renderer->lastDrawableSize().width, 0u);
    drawFrame(*renderer);
    renderer->setWindowFrameListener(tapped.listener());
    // The scene's tap of the same frames, as the clip export takes its picture.
    TappedFrames scene;
    renderer->setSceneFrameListener(scene.listener());
    for (int frame = 0; frame < 4; ++frame) {
        drawFrame(*renderer);
    }
    ASSERT_TRUE(tapped.waitFor(1));
    ASSERT_TRUE(scene.waitFor(1));
    renderer->setSceneFrameListener({});
    EXPECT_EQ(renderer->lastDrawableSize().width, 320u);
    EXPECT_EQ(renderer->lastDrawableSize().height, 180u);

    // The same world at the same size, without the overlay, for the quarter the overlay leaves.
    const auto reference = renderer->renderOffscreenRetinaFrame(320, 180);
    ASSERT_TRUE(reference.image.has_value());
    renderer->setWindowFrameListener({});
    const std::size_t handedOver = tapped.count();
    for (int frame = 0; frame < 3; ++frame) {
        drawFrame(*renderer);
    }
    renderer.reset(); // waits for the frames in flight
    EXPECT_EQ(tapped.count(), handedOver) << "nothing reaches a listener that was replaced";

    // The scene's frames are the 3D frame alone, the overlay's three quarters included.
    {
        const std::lock_guard lock(scene.mutex);
        for (const TappedFrames::Frame& frame : scene.frames) {
            EXPECT_GT(render_test::peakSignalToNoiseRatio(*reference.image, opaqueImageOf(frame)),
                      40.0)
                << "the scene without the overlay";
        }
    }

    const std::lock_guard lock(tapped.mutex);
    std::uint64_t previousNumber = 0;
    for (const TappedFrames::Frame& frame : tapped.frames) {
        EXPECT_NE(frame.thread, std::this_thread::get_id());
        EXPECT_GT(frame.frameNumber, previousNumber) << "in order, the frame before excluded";
        previousNumber = frame.frameNumber;
        ASSERT_EQ(frame.pixelFormat, PixelFormat::bgra8Unorm);
        ASSERT_EQ(frame.width, 320u);
        ASSERT_EQ(frame.height, 180u);
        ASSERT_EQ(frame.bytesPerRow, 320u * 4);
        ASSERT_EQ(frame.bytes.size(), std::size_t{320} * 180 * 4);
        using Color = std::array<int, 3>;
        EXPECT_EQ(colorAt(frame, 80, 45), (Color{255, 0, 0}));
        EXPECT_EQ(colorAt(frame, 240, 45), (Color{0, 255, 0}));
        EXPECT_EQ(colorAt(frame, 80, 135), (Color{0, 0, 255}));
        EXPECT_EQ(colorAt(frame, 159, 89), (Color{255, 0, 0}));
        EXPECT_EQ(colorAt(frame, 319, 0), (Color{0, 255, 0}));
        EXPECT_EQ(colorAt(frame, 0, 179), (Color{0, 0, 255}));
        EXPECT_GT(render_test::peakSignalToNoiseRatio(bottomRightQuarter(*reference.image),
                                                      bottomRightQuarter(opaqueImageOf(frame))),
                  40.0)
            << "the 3D frame under the overlay";
    }
}

// The draw never waits for the listener: while it is held up, frames go on being drawn and
// the ones the few staging buffers cannot take are skipped; once it returns, frames come again.
TEST_F(OnScreenRendererTest, ASlowListenerSkipsFramesInsteadOfHoldingUpTheDraw)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool releasedByPatience = false;
    std::vector<std::uint64_t> numbers;
    auto world = std::make_shared<TestWorld>();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    renderer->setWindowFrameListener([&](const VollaryMetal4Renderer::WindowFrame& frame) {
        std::unique_lock lock(mutex);
        numbers.push_back(frame.frameNumber);
        changed.notify_all();
        if (numbers.size() == 1 &&
            !changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; })) {
            releasedByPatience = true;
        }
    });
    drawFrame(*renderer);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return !numbers.empty();
        })) << "the first frame never came";
    }
    constexpr int framesWhileHeldUp = 12;
    for (int frame = 0; frame < framesWhileHeldUp; ++frame) {
        drawFrame(*renderer);
    }
    {
        const std::lock_guard lock(mutex);
        EXPECT_FALSE(releasedByPatience) << "the draws waited for the listener";
        released = true;
    }
    changed.notify_all();
    const auto lastHeldUpFrame = static_cast<std::uint64_t>(framesWhileHeldUp);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool resumed = false;
    while (!resumed && std::chrono::steady_clock::now() < deadline) {
        drawFrame(*renderer);
        const std::lock_guard lock(mutex);
        resumed = numbers.back() > lastHeldUpFrame;
    }
    EXPECT_TRUE(resumed) << "frames stopped coming after the listener returned";
    renderer->setWindowFrameListener({});
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    const auto heldUpFramesHandedOver =
        std::count_if(numbers.begin(), numbers.end(),
                      [&](std::uint64_t number) { return number <= lastHeldUpFrame; });
    EXPECT_LT(heldUpFramesHandedOver, framesWhileHeldUp + 1) << "frames were skipped";
}

TEST_F(OnScreenRendererTest, AFrameDrawnBeforeTheResizeIsReportedFillsTheResizedWindow)
{
    TappedFrames scene;
    auto world = std::make_shared<TestWorld>();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    renderer->setSceneFrameListener(scene.listener());
    // The window takes another shape before its first frame, which is drawn before the window
    // system's report of the new size has been read: the swapchain is still asked for the old.
    m_window->setSize(400, 300);
    m_swapchain->setDrawableSize(320, 180);
    renderer->draw(*m_swapchain);
    ASSERT_TRUE(scene.waitFor(1));
    renderer->setSceneFrameListener({});
    const auto reference = renderer->renderOffscreenRetinaFrame(400, 300);
    ASSERT_TRUE(reference.image.has_value());
    renderer.reset(); // waits for the frames in flight

    const std::lock_guard lock(scene.mutex);
    const TappedFrames::Frame& first = scene.frames.front();
    ASSERT_EQ(first.width, 400u) << "the surface has the new size";
    ASSERT_EQ(first.height, 300u);
    EXPECT_GT(render_test::peakSignalToNoiseRatio(*reference.image, opaqueImageOf(first)), 40.0)
        << "the whole image is the frame made for it";
}
