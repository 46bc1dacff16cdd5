/*
 * Smoke tests for the application on the shared Xvfb display. Both tests skip instead of failing
 * when there is no display or window. The first test opens the window group in this process and
 * drives it on the shared main actor. It renders frames, feeds a key, a drag and a tap, saves a
 * composited screenshot and then quits. The second test forks the built executable, waits for its
 * window, sends SIGTERM and expects exit status 0. `pollUntil` paces the waits on the child
 * process.
 */
#include "app/entry/BrimmochTarvelApp.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/window/Window.h"

#include "XvfbDisplay.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The layer (premultiplied blue, green, red, alpha) over the opaque frame.
platform::image::RGBA8Image composite(const platform::image::RGBA8Image& frame,
                                      const platform::ui::ImageSurface& layer)
{
    // The result starts as a copy of the frame, so a layer of another size leaves the frame as it
    // was.
    platform::image::RGBA8Image out = frame;
    if (layer.width() != frame.width || layer.height() != frame.height) {
        return out;
    }
    const auto pixels = layer.pixels();
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            // The layer is addressed through `bytesPerRow`, which allows padded rows. The output
            // rows are packed at `width * 4` bytes.
            const std::uint8_t* source = &pixels[std::size_t{y} * layer.bytesPerRow() + x * 4];
            std::uint8_t* target = &out.pixels[(std::size_t{y} * frame.width + x) * 4];
            // The layer is premultiplied, so its value is added as it is and the frame keeps `255
            // - alpha` of its own. Example: alpha 128, layer 100, frame 200 gives keep 127, then
            // (200*127+127)/255 = 100, and 100 + 100 = 200.
            const int keep = 255 - source[3];
            for (int channel = 0; channel < 3; ++channel) {
                // The layer stores blue first, so output channel 0 reads byte 2. The output's
                // alpha byte is never written and keeps the frame's value.
                const int layerValue = source[2 - channel];
                target[channel] =
                    static_cast<std::uint8_t>(layerValue + (target[channel] * keep + 127) / 255);
            }
        }
    }
    return out;
}

// Long enough for a loaded machine running the whole suite side by side.
constexpr auto patience = 60s;

// Looks at `condition` every 50 ms until it holds or `limit` has passed.
bool pollUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    // The deadline uses the steady clock, so changes to the wall clock do not move it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool waitForExit(pid_t child, std::chrono::seconds limit, int& status)
{
    // With WNOHANG, `waitpid` returns 0 while the child still runs. It returns the child's pid
    // once, when it reaps the child and fills `status`.
    return pollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, limit);
}

} // namespace

TEST(BrimmochTarvelWindow, RendersFramesPlaysAKeyPressAndQuitsOnAQuitEvent)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    std::string whyUnavailable;
    auto group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                   BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        GTEST_SKIP() << whyUnavailable;
    }
    const auto host = group->shell().host();
    ASSERT_NE(host->renderer(), nullptr);
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    const auto drawnFrames = [&] {
        return group->stageView().drawnFrameCount();
    };
    // A counted frame alone is not enough; the renderer must also report a positive frame time.
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return drawnFrames() > 0 && host->renderer()->lastRenderFrameMs() > 0.0; }, patience))
        << "an on-screen frame completed";
    const std::int64_t framesBeforeKey = drawnFrames();

    auto space = StageEvent::ofKind(StageEvent::Kind::keyDown);
    space.key.scancode = VollaryInteractiveMTKView::keySpace;
    group->handle(space);
    // This is checked before the actor runs again, so the key press must count the packet
    // synchronously.
    EXPECT_EQ(host->turnPacketCounter(), 1) << "Space threw the dice";
    EXPECT_TRUE(mainActor.runUntil([&] { return drawnFrames() > framesBeforeKey; }, patience));

    // The pointer: a drag across the empty stage turns the table, the HUD's "Mode" button
    // opens the sheet.
    const auto pointer = [&](StageEvent::Kind kind, double x, double y) {
        auto event = StageEvent::ofKind(kind);
        event.x = x;
        event.y = y;
        group->handle(event);
    };
    const float yawBefore = host->world()->orbitYaw();
    // The drag runs from x 640 to 740 in five 20-pixel moves, and a rightward drag must lower the
    // yaw.
    pointer(StageEvent::Kind::pointerDown, 640, 420);
    for (int step = 1; step <= 5; ++step) {
        pointer(StageEvent::Kind::pointerMoved, 640 + 20 * step, 420);
    }
    pointer(StageEvent::Kind::pointerUp, 740, 420);
    EXPECT_LT(host->world()->orbitYaw(), yawBefore) << "dragging right turns the table";
    std::optional<platform::ui::Rect> modeButton;
    // If several text elements read "Mode", the last one found is used.
    for (const platform::ui::LayoutElement& element : group->layer().elements()) {
        if (element.kind == platform::ui::ElementKind::text && element.content == "Mode") {
            modeButton = element.frame;
        }
    }
    ASSERT_TRUE(modeButton.has_value());
    // A down and an up at the button's center make a tap.
    pointer(StageEvent::Kind::pointerDown, modeButton->center().x, modeButton->center().y);
    pointer(StageEvent::Kind::pointerUp, modeButton->center().x, modeButton->center().y);
    EXPECT_TRUE(host->showModeSheet.get());
    const std::int64_t framesBeforeSheet = drawnFrames();
    EXPECT_TRUE(mainActor.runUntil([&] { return drawnFrames() > framesBeforeSheet; }, patience))
        << "a frame with the sheet in it";

    // What the window shows: the renderer's frame with the shell's layer over it.
    const auto width = group->window().drawableWidth();
    const auto height = group->window().drawableHeight();
    // The offscreen frame is rendered at the drawable size so it matches the layer. Otherwise
    // `composite` would drop the layer.
    const auto frame = host->renderer()->renderOffscreenRetinaFrame(width, height);
    ASSERT_TRUE(frame.image.has_value());
    const auto layer = group->renderLayerImage();
    ASSERT_TRUE(layer.has_value());
    platform::image::writePNG(BRIMMOCH_TARVEL_SCREENSHOT, composite(*frame.image, *layer));

    group->handle(StageEvent::ofKind(StageEvent::Kind::quit));
    EXPECT_TRUE(group->hasQuit());
    // The quit has to reach the main actor's context and stop it, not only set `hasQuit`.
    EXPECT_TRUE(mainActor.runUntil([&] { return mainActor.context().stopped(); }, patience))
        << "quitting stops the main actor";
    // The group is destroyed before `runUntilIdle`, so work queued by its teardown still runs.
    group.reset();
    mainActor.runUntilIdle();
}

TEST(BrimmochTarvelExecutable, StartsOpensItsWindowAndQuitsCleanlyWhenAskedTo)
{
    if (!XvfbDisplay::shared().isAvailable()) {
        GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
    }
    {
        // The same check the application makes: a window on this display with a GPU.
        std::string whyUnavailable;
        // The probe window is a temporary and closes before the child starts.
        if (platform::window::Window::make("probe", 16, 16, &whyUnavailable) == nullptr) {
            GTEST_SKIP() << whyUnavailable;
        }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The dummy audio driver keeps the child off real sound devices. `execl` returns only on
        // failure, and `_exit(127)` then ends the child without running the parent's test code or
        // exit handlers.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(BRIMMOCH_TARVEL_EXECUTABLE, BRIMMOCH_TARVEL_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool endedEarly = false;
    const auto hasEnded = [&] {
        // Once `waitpid` has reaped the child, a second call cannot report it again. The flag
        // therefore stays true after the first success.
        endedEarly = endedEarly || waitpid(child, &status, WNOHANG) == child;
        return endedEarly;
    };
    // A window of that title on the display and mapped; SDL, which turns the termination
    // signal into its quit event, is running by then. Without the window tool the
    // application only gets a few seconds to come up.
    const bool canSeeWindows = std::system("command -v xwininfo > /dev/null") == 0;
    bool isShown = false;
    if (canSeeWindows) {
        const std::string check = std::string("xwininfo -name ") +
                                  std::string(BrimmochTarvelApp::windowTitle) +
                                  " 2> /dev/null | grep -q 'Map State: IsViewable'";
        pollUntil(
            [&] {
                // A process that has ended stops the polling at once instead of running `xwininfo`
                // until the limit.
                isShown = !hasEnded() && std::system(check.c_str()) == 0;
                return isShown || endedEarly;
            },
            patience);
    } else {
        // Here `pollUntil` returning false, meaning still running after 3 s, is the expected
        // outcome.
        pollUntil(hasEnded, 3s);
    }
    // Exit status 1 is read as the application having no GPU device.
    if (endedEarly && WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        // The application could not make its GPU device here.
        GTEST_SKIP() << "The application found no GPU device";
    }
    ASSERT_FALSE(endedEarly) << "the application ended by itself, status " << status;
    if (canSeeWindows) {
        EXPECT_TRUE(isShown) << "the window is shown";
    }

    ASSERT_EQ(kill(child, SIGTERM), 0);
    const bool ended = waitForExit(child, patience, status);
    // On a timeout the child is killed and reaped with a blocking wait, so no zombie is left, and
    // the assertion below then fails.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the application did not quit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
