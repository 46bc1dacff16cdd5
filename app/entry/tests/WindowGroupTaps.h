#pragma once

// A user's tap on an element of a window group's view layer, and the picture of the window the
// user sees, for the tests that drive the running application's window.

#include "engine/ui/shell/WindowGroup.h"

#include <gtest/gtest.h>

#include "app/entry/BrimmochTarvelApp.h"
#include "engine/render/VollaryMetal4Renderer.h"

#include "platform/core/MainActor.h"
#include "platform/image/PNGCodec.h"
#include "platform/image/RGBA8Image.h"
#include "platform/ui/ImageSurface.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

// The pointer pressed and released at the centre of the element tagged `tag`; a failure of the
// test when the layer shows no such element.
inline void tapElement(WindowGroup& group, const std::string& tag)
{
    const auto element = group.layer().element(tag);
    ASSERT_TRUE(element.has_value()) << tag;
    const platform::ui::Point centre = element->frame.center();
    for (const auto kind : {StageEvent::Kind::pointerDown, StageEvent::Kind::pointerUp}) {
        auto event = StageEvent::ofKind(kind);
        event.x = centre.x;
        event.y = centre.y;
        group.handle(event);
    }
}

// The window's picture: the layer, straight alpha, blended over the renderer's opaque frame.
inline platform::image::RGBA8Image windowPicture(platform::image::RGBA8Image frame,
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

// Writes what the window shows now, frame and layer, beside the tests' other screenshots under
// `name`; a test failure when either cannot be had.
inline void saveWindowPicture(WindowGroup& group, const std::string& name)
{
    const auto frame = group.shell().host()->renderer()->renderOffscreenRetinaFrame(
        group.window().drawableWidth(), group.window().drawableHeight());
    const auto layer = group.renderLayerImage();
    ASSERT_TRUE(frame.image.has_value());
    ASSERT_TRUE(layer.has_value());
    platform::image::writePNG(
        std::filesystem::path(BRIMMOCH_TARVEL_SCREENSHOT).replace_filename(name),
        windowPicture(*frame.image, *layer));
}

// The application's window started on the main actor, its first frame drawn; none when this
// machine cannot show it, the reason in `whyUnavailable`.
inline std::unique_ptr<WindowGroup> startApplicationWindow(platform::MainActor& mainActor,
                                                           std::chrono::seconds patience,
                                                           std::string* whyUnavailable)
{
    auto group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                   BrimmochTarvelApp::body(), whyUnavailable);
    if (group == nullptr) {
        return nullptr;
    }
    group->start(mainActor);
    EXPECT_TRUE(
        mainActor.runUntil([&] { return group->stageView().drawnFrameCount() > 0; }, patience));
    return group;
}

// Quits the window as a user does and lets the main actor wind down.
inline void quitWindow(std::unique_ptr<WindowGroup>& group, platform::MainActor& mainActor,
                       std::chrono::seconds patience)
{
    group->handle(StageEvent::ofKind(StageEvent::Kind::quit));
    EXPECT_TRUE(mainActor.runUntil([&] { return mainActor.context().stopped(); }, patience));
    group.reset();
    mainActor.runUntilIdle();
}
