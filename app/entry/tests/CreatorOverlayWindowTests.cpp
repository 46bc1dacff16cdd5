#include "app/entry/CreatorOverlay.h"
#include "app/entry/BrimmochTarvelApp.h"

#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/window/Window.h"

#include "WindowGroupTaps.h"
#include "WindowSystemInput.h"
#include "XvfbDisplay.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

constexpr auto overlayPatience = 60s;

// The window's picture: the layer, straight alpha, blended over the renderer's opaque frame.
platform::image::RGBA8Image windowPicture(platform::image::RGBA8Image frame,
                                          const platform::ui::ImageSurface& layerSurface)
{
    const platform::image::RGBA8Image layer = layerSurface.toRGBA8Image();
    if (layer.width != frame.width || layer.height != frame.height) {
        return frame;
    }
    for (std::size_t index = 0; index < frame.pixels.size(); index += 4) {
        const double alpha = layer.pixels[index + 3] / 255.0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const double mixed =
                layer.pixels[index + channel] * alpha + frame.pixels[index + channel] * (1 - alpha);
            frame.pixels[index + channel] = static_cast<std::uint8_t>(std::lround(mixed));
        }
    }
    return frame;
}

} // namespace

// The running application with the overlay opened as a user opens it: the pill expanded, the
// facecam switched on, the camera asked for in the overlay and allowed, and on a machine
// without a camera the studio's status saying so under the pill.
TEST(CreatorOverlayWindow, AsksForTheCameraInTheOverlayAndReportsWhatItFound)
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
    const auto overlay = group->shell().creatorOverlay();
    ASSERT_NE(overlay, nullptr);
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    ASSERT_TRUE(mainActor.runUntil([&] { return group->stageView().drawnFrameCount() > 0; },
                                   overlayPatience));
    const auto tap = [&](const std::string& tag) {
        tapElement(*group, tag);
    };

    tap("pill.expand");
    ASSERT_NE(overlay->studio(), nullptr);
    EXPECT_TRUE(overlay->studio()->isToolbarExpanded);
    tap("pill.camera");
    EXPECT_TRUE(overlay->studio()->isCameraEnabled);
    ASSERT_TRUE(group->layer().element("consentPrompt").has_value())
        << "the camera is asked for before it is opened";
    const auto elements = group->layer().elements();
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const auto& element) {
        return element.content == CreatorOverlay::cameraQuestion;
    }));
    tap("consent.allow");
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return overlay->studio()->statusMessage.get() != "Creator Cam Ready"; },
        overlayPatience));
    const std::string status = overlay->studio()->statusMessage.get();
    EXPECT_TRUE(status == "Live Camera Active" ||
                status == "No front camera detected — using Studio Preview")
        << status;
    EXPECT_TRUE(group->layer().element("facecamCard").has_value());
    EXPECT_TRUE(group->layer().element("studioStatus").has_value());
    // The circle card shows its outline and the placeholder's gradient.
    tap("strip.shape");
    EXPECT_EQ(overlay->studio()->frameShape.get(), TeskFacecamShapeV1045::circle);
    // Control and two lines of the wheel over the card: a pinch, committed once the wheel rests.
    auto wheel = StageEvent::ofKind(StageEvent::Kind::scroll);
    const platform::ui::Point card = group->layer().element("facecamPicture")->frame.center();
    wheel.x = card.x;
    wheel.y = card.y;
    wheel.scrollingDeltaY = 2;
    wheel.key.commandModifier = true;
    group->handle(wheel);
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->scale.get() != 1.0; }, overlayPatience));
    EXPECT_NEAR(overlay->studio()->scale.get(), 1.21, 1e-9);

    // A quick Control + wheel through the X server, Control let go before the program reads
    // the three events in one late batch: still the card's pinch, not the table's zoom.
    const float orbitDistance = host->world()->orbitDistance();
    const platform::ui::Point pinched = group->layer().element("facecamPicture")->frame.center();
    ASSERT_TRUE(sendControlWheelThroughWindowSystem(static_cast<int>(pinched.x),
                                                    static_cast<int>(pinched.y)));
    ASSERT_TRUE(
        mainActor.runUntil([&] { return overlay->studio()->scale.get() > 1.22; }, overlayPatience))
        << "the wheel reached the table";
    EXPECT_NEAR(overlay->studio()->scale.get(), 1.21 * 1.1, 1e-9);
    EXPECT_EQ(host->world()->orbitDistance(), orbitDistance);

    const std::int64_t framesBefore = group->stageView().drawnFrameCount();
    ASSERT_TRUE(mainActor.runUntil(
        [&] { return group->stageView().drawnFrameCount() > framesBefore; }, overlayPatience));
    const auto frame = host->renderer()->renderOffscreenRetinaFrame(
        group->window().drawableWidth(), group->window().drawableHeight());
    const auto layer = group->renderLayerImage();
    ASSERT_TRUE(frame.image.has_value());
    ASSERT_TRUE(layer.has_value());
    const auto screenshot =
        std::filesystem::path(BRIMMOCH_TARVEL_SCREENSHOT).replace_filename("CreatorOverlay.png");
    platform::image::writePNG(screenshot, windowPicture(*frame.image, *layer));

    group->handle(StageEvent::ofKind(StageEvent::Kind::quit));
    EXPECT_TRUE(mainActor.runUntil([&] { return mainActor.context().stopped(); }, overlayPatience));
    group.reset();
    mainActor.runUntilIdle();
}
