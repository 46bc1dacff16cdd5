// The feature print's distance scale, calibrated on frames the renderer really draws: the
// temporal auditor's limits (0.005 for a frozen frame, 1.35 for a scene cut) must keep their
// meaning on them.

#include "asset-io/qa/TeskVisualPhotorealismAuditorV1310.h"

#include "engine/render/VollaryMetal4Renderer.h"

#include "platform/vision/FeaturePrint.h"

#include "SessionHostFixture.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

class FeaturePrintCalibrationTest : public SessionHostFixture {
protected:
    // Small frames: the software driver takes about a second for a large one.
    platform::image::RGBA8Image render()
    {
        auto frame = m_host->renderer()->renderOffscreenRetinaFrame(320, 180);
        EXPECT_TRUE(frame.image.has_value());
        return frame.image.value_or(platform::image::RGBA8Image{});
    }
};

TEST_F(FeaturePrintCalibrationTest, RenderedFramesKeepTheTemporalLimitsMeaningful)
{
    ASSERT_NE(m_host, nullptr);
    m_world->convergeCameraImmediately();
    const platform::image::RGBA8Image scene = render();
    const platform::image::RGBA8Image again = render();

    // A small camera move: a few hundredths of a radian around the table.
    m_world->setOrbitYaw(m_world->orbitYaw() + 0.03F);
    m_world->convergeCameraImmediately();
    const platform::image::RGBA8Image moved = render();

    // Unrelated pictures of the same size: the frame turned upside down and mirrored (every
    // shape somewhere else) and its negative.
    platform::image::RGBA8Image turned = scene;
    platform::image::RGBA8Image negative = scene;
    const std::size_t pixelCount = std::size_t{scene.width} * scene.height;
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            turned.pixels[pixel * 4 + channel] =
                scene.pixels[(pixelCount - 1 - pixel) * 4 + channel];
            negative.pixels[pixel * 4 + channel] =
                static_cast<std::uint8_t>(255 - scene.pixels[pixel * 4 + channel]);
        }
    }

    namespace Auditor = TeskVisualPhotorealismAuditorV1310;
    const float identical = Auditor::computeFeaturePrintDistance(scene, again);
    const float smallMove = Auditor::computeFeaturePrintDistance(scene, moved);
    const float upsideDown = Auditor::computeFeaturePrintDistance(scene, turned);
    const float inverted = Auditor::computeFeaturePrintDistance(scene, negative);
    std::cerr << "identical " << identical << ", small move " << smallMove << ", upside down "
              << upsideDown << ", negative " << inverted << "\n";
    EXPECT_EQ(identical, 0);
    EXPECT_GT(smallMove, 0.005F);
    EXPECT_LT(smallMove, 1.35F / 5);
    // Measured here: a small move about 0.08, upside down about 1.46 (its colours and half its
    // frequencies stay), the negative about 2.3.
    EXPECT_GT(upsideDown, 1.35F);
    EXPECT_GT(inverted, 1.35F * 1.5F);
    EXPECT_LE(inverted, platform::vision::largestFeaturePrintDistance);
}

} // namespace
