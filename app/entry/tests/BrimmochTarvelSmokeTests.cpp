#include "app/entry/BrimmochTarvelApp.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/VollaryWindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/window/Window.h"

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The layer (premultiplied blue, green, red, alpha) over the opaque frame.
platform::image::RGBA8Image composite(const platform::image::RGBA8Image& frame,
                                      const platform::ui::ImageSurface& layer)
{
    platform::image::RGBA8Image out = frame;
    if (layer.width() != frame.width || layer.height() != frame.height)
        return out;
    const auto pixels = layer.pixels();
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t* source = &pixels[std::size_t{y} * layer.bytesPerRow() + x * 4];
            std::uint8_t* target = &out.pixels[(std::size_t{y} * frame.width + x) * 4];
            const int keep = 255 - source[3];
            for (int channel = 0; channel < 3; ++channel) {
                const int layerValue = source[2 - channel];
                target[channel] =
                    static_cast<std::uint8_t>(layerValue + (target[channel] * keep + 127) / 255);
            }
        }
    }
    return out;
}

bool waitForExit(pid_t child, std::chrono::seconds limit, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

} // namespace

TEST(BrimmochTarvelWindow, RendersFramesPlaysAKeyPressAndQuitsOnAQuitEvent)
{
    if (!XvfbDisplay::shared().isAvailable())
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    std::string whyUnavailable;
    auto group = VollaryWindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                          BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr)
        GTEST_SKIP() << whyUnavailable;
    const auto host = group->shell().host();
    ASSERT_NE(host->renderer(), nullptr);
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    mainActor.runFor(1500ms);
    const std::int64_t framesBeforeKey = group->stageView().drawnFrameCount();
    EXPECT_GT(framesBeforeKey, 0);
    EXPECT_GT(host->renderer()->lastRenderFrameMs(), 0.0) << "an on-screen frame completed";

    auto space = VollaryStageEvent::ofKind(VollaryStageEvent::Kind::keyDown);
    space.key.scancode = VollaryInteractiveMTKView::keySpace;
    group->handle(space);
    EXPECT_EQ(host->turnPacketCounter(), 1) << "Space threw the dice";
    mainActor.runFor(1500ms);
    EXPECT_GT(group->stageView().drawnFrameCount(), framesBeforeKey);

    // The pointer: a drag across the empty stage turns the table, the HUD's "Mode" button
    // opens the sheet.
    const auto pointer = [&](VollaryStageEvent::Kind kind, double x, double y) {
        auto event = VollaryStageEvent::ofKind(kind);
        event.x = x;
        event.y = y;
        group->handle(event);
    };
    const float yawBefore = host->world()->orbitYaw();
    pointer(VollaryStageEvent::Kind::pointerDown, 640, 420);
    for (int step = 1; step <= 5; ++step)
        pointer(VollaryStageEvent::Kind::pointerMoved, 640 + 20 * step, 420);
    pointer(VollaryStageEvent::Kind::pointerUp, 740, 420);
    EXPECT_LT(host->world()->orbitYaw(), yawBefore) << "dragging right turns the table";
    std::optional<platform::ui::Rect> modeButton;
    for (const platform::ui::LayoutElement& element : group->layer().elements()) {
        if (element.kind == platform::ui::ElementKind::text && element.content == "Mode")
            modeButton = element.frame;
    }
    ASSERT_TRUE(modeButton.has_value());
    pointer(VollaryStageEvent::Kind::pointerDown, modeButton->center().x, modeButton->center().y);
    pointer(VollaryStageEvent::Kind::pointerUp, modeButton->center().x, modeButton->center().y);
    EXPECT_TRUE(host->showModeSheet.get());
    mainActor.runFor(300ms);

    // What the window shows: the renderer's frame with the shell's layer over it.
    const auto width = group->window().drawableWidth();
    const auto height = group->window().drawableHeight();
    const auto frame = host->renderer()->renderOffscreenRetinaFrame(width, height);
    ASSERT_TRUE(frame.image.has_value());
    const auto layer = group->renderLayerImage();
    ASSERT_TRUE(layer.has_value());
    platform::image::writePNG(BRIMMOCH_TARVEL_SCREENSHOT, composite(*frame.image, *layer));

    group->handle(VollaryStageEvent::ofKind(VollaryStageEvent::Kind::quit));
    EXPECT_TRUE(group->hasQuit());
    mainActor.runFor(2s);
    group.reset();
    mainActor.runUntilIdle();
}

TEST(BrimmochTarvelExecutable, StartsOpensItsWindowAndQuitsCleanlyWhenAskedTo)
{
    if (!XvfbDisplay::shared().isAvailable())
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    {
        // The same check the application makes: a window on this display with a GPU.
        std::string whyUnavailable;
        if (platform::window::Window::make("probe", 16, 16, &whyUnavailable) == nullptr)
            GTEST_SKIP() << whyUnavailable;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(BRIMMOCH_TARVEL_EXECUTABLE, BRIMMOCH_TARVEL_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const bool endedEarly = waitForExit(child, 3s, status);
    if (endedEarly && WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        // The application could not make its GPU device here.
        GTEST_SKIP() << "The application found no GPU device";
    }
    ASSERT_FALSE(endedEarly) << "the application ended by itself, status " << status;

    // A window of that title is on the display and mapped.
    if (std::system("command -v xwininfo > /dev/null") == 0) {
        const std::string check = std::string("xwininfo -name ") +
                                  std::string(BrimmochTarvelApp::windowTitle) +
                                  " | grep -q 'Map State: IsViewable'";
        EXPECT_EQ(std::system(check.c_str()), 0) << "the window is shown";
    }

    // SDL turns the termination signal into its quit event.
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const bool ended = waitForExit(child, 15s, status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the application did not quit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
