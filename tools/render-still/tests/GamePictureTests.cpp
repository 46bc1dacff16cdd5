// The offscreen frame of each of the game's three games as the renderer draws it by default
// (depth pre-pass, kept shadow map, material arrays and pipelines from a warm start-up cache)
// against a reference drawn the plain way (no pre-pass, the shadow map drawn every frame, a
// cold cache). The two must agree within 38 dB PSNR, and a frame that lacks a pass must not.

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "GPUTestFixture.h"
#include "RenderTestSupport.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int64_t frameWidth = 480;
constexpr std::int64_t frameHeight = 270;
constexpr double agreementDecibels = 38;

class GamePictureTest : public GPUTestFixture {
protected:
    // The last of frameCount frames of the game in mode, drawn with the cache in cacheHome.
    platform::image::RGBA8Image frameOf(std::int64_t mode, const TemporaryFolder& cacheHome,
                                        RendererOptions options = {},
                                        std::string_view shaderSource = ShaderProgram::source(),
                                        int frameCount = 1)
    {
        const ScopedEnvironment cacheFolder("XDG_CACHE_HOME", cacheHome.path().c_str());
        auto world = std::make_shared<BrimmochTarvelWorld>(mode, 0xB5120262600);
        world->convergeCameraImmediately();
        auto vault = std::make_shared<VollaryMeshVault>(m_device, BrimmochTarvelWorld::vaultSpec());
        auto renderer = VollaryMetal4Renderer::make(m_device, world, vault, shaderSource, options);
        EXPECT_NE(renderer, nullptr);
        platform::image::RGBA8Image image;
        for (int frame = 0; renderer != nullptr && frame < frameCount; ++frame) {
            auto rendered = renderer->renderOffscreenRetinaFrame(frameWidth, frameHeight);
            EXPECT_TRUE(rendered.image);
            image = rendered.image.value_or(platform::image::RGBA8Image{});
        }
        return image;
    }
};

} // namespace

TEST_F(GamePictureTest,
       EachGameLooksTheSameWithThePrePassTheKeptShadowMapTheLeftOutEffectsAndTheCache)
{
    const TemporaryFolder warmCache;
    // Fills the cache.
    frameOf(0, warmCache);
    const std::string source(ShaderProgram::source());
    const std::string withoutShadows = render_test::replacedOnce(
        source, "    return mix(0.32, 1.0, sum / 4.0);", "    return 1.0;");
    const std::string withoutBloom =
        render_test::replacedOnce(source, "    fragColor = vec4(sum / 5.0 + shafts",
                                  "    fragColor = vec4(0.0 * sum / 5.0 + 0.0 * shafts");
    for (const std::int64_t mode : {0, 1, 2}) {
        const TemporaryFolder coldCache;
        const auto reference =
            frameOf(mode, coldCache,
                    {DepthPrePass::off, ShadowMapUpdates::everyFrame, PostEffectPasses::always});
        // The second frame reuses the shadow map the first one drew.
        const auto frame = frameOf(mode, warmCache, {}, source, 2);
        EXPECT_GE(render_test::peakSignalToNoiseRatio(reference, frame), agreementDecibels)
            << "mode " << mode;
        EXPECT_LT(render_test::peakSignalToNoiseRatio(reference,
                                                      frameOf(mode, warmCache, {}, withoutShadows)),
                  agreementDecibels)
            << "mode " << mode << " without the sun's shadows";
        EXPECT_LT(render_test::peakSignalToNoiseRatio(reference,
                                                      frameOf(mode, warmCache, {}, withoutBloom)),
                  agreementDecibels)
            << "mode " << mode << " without bloom and light shafts";
    }
}
