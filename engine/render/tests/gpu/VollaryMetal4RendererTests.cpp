/*
 * Exercises VollaryMetal4Renderer on the GPU fixture's device and vault: whether it can be
 * created, its starting values, offscreen frames judged by colour statistics, point lights, meshes
 * from the vault, realm changes, reuse of a handed-back image, refused frame sizes, optimisations
 * that must leave pixels unchanged, and the stored compiled program. Shader variants are made by
 * editing the text of ShaderProgram::source with replacedOnce, so each edit depends on the exact
 * text it replaces. Most checks compare two frames of one world drawn by differently set-up
 * renderers rather than fixed pixel values.
 */
#include "RenderTestSupport.h"

#include "engine/render/ShaderProgram.h"

#include "InstancePacking.h"

#include "platform/core/AtomicFileWriter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using render_test::RendererTest;

namespace {

std::string sourceWithout(std::string_view line)
{
    // Replacing a block's opening `#if defined(...)` line with `#if 0` compiles that block out, so
    // the program has no such entry point.
    return render_test::replacedOnce(std::string(ShaderProgram::source()), line, "#if 0\n");
}

} // namespace

TEST_F(RendererTest, CreationFailsSilentlyWithoutADeviceOrAWorkingProgram)
{
    auto world = std::make_shared<TestWorld>();
    // A null device must give nullptr without a crash.
    EXPECT_EQ(VollaryMetal4Renderer::make(nullptr, world, m_vault), nullptr);
    EXPECT_EQ(VollaryMetal4Renderer::make(
                  m_device, world, m_vault,
                  sourceWithout("#if defined(VOLLARY_ENTRY_vs_vollary_terrain)\n")),
              nullptr)
        << "a vertex entry point of the pipeline table is missing";
    EXPECT_EQ(VollaryMetal4Renderer::make(
                  m_device, world, m_vault,
                  sourceWithout("#if defined(VOLLARY_ENTRY_fs_cinema_dof_bloom_composite)\n")),
              nullptr)
        << "a fragment entry point is missing";
    // The source stops inside main, so it cannot compile.
    EXPECT_EQ(VollaryMetal4Renderer::make(m_device, world, m_vault, "#version 450\nvoid main() {"),
              nullptr)
        << "the source does not compile";
}

TEST_F(RendererTest, CreatedRendererStartsAtItsFixedValues)
{
    auto renderer = VollaryMetal4Renderer::make(m_device, std::make_shared<TestWorld>(), m_vault);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->device(), m_device);
    // Before any on-screen frame the rate reads 120 and the frame time 0; no frame-step callback
    // has been set.
    EXPECT_EQ(renderer->smoothedFPS(), 120);
    EXPECT_EQ(renderer->lastRenderFrameMs(), 0);
    EXPECT_FALSE(renderer->onFrameStep());
}

TEST_F(RendererTest, OffscreenFramesShowTheSkyAboveTheHorizonAndTheLitTableBelow)
{
    auto world = worldAtTheHorizon();
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    std::int64_t steps = 0;
    renderer->setOnFrameStep([&](float) { ++steps; });

    // A small 16:9 frame and a large frame of another aspect ratio.
    for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{640, 360},
                                        std::pair<std::int64_t, std::int64_t>{2266, 1488}}) {
        const auto frame = renderer->renderOffscreenRetinaFrame(width, height);
        ASSERT_TRUE(frame.image) << width;
        const platform::image::RGBA8Image& image = *frame.image;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_GT(frame.gpuMs, 0);
        // A deviation above 8 rules out a frame of one flat colour that could still pass the
        // mean-colour checks below.
        EXPECT_GT(render_test::luminanceDeviation(image), 8) << "not uniform";

        // The top tenth of the rows is taken as sky and the bottom fifth as table; at a height of
        // 360 these are rows 0 to 35 and 288 to 359.
        const auto rows = static_cast<std::uint32_t>(height);
        const glm::dvec3 sky = render_test::meanColor(image, 0, rows / 10);
        const glm::dvec3 table = render_test::meanColor(image, rows * 8 / 10, rows);
        // The daylight sky: blue over red, bright.
        EXPECT_GT(sky.b, sky.r + 10) << width;
        EXPECT_GT(sky.b, 120) << width;
        // The table's green inner tint, lit by the sun.
        EXPECT_GT(table.g, table.b) << width;
        EXPECT_GT(table.g, 60) << width;
        // Checks the alpha byte of every 997th pixel, starting with the first, so every sampled
        // pixel must be opaque without visiting all of them.
        for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += 4 * 997) {
            ASSERT_EQ(image.pixels[alpha], 255);
        }
    }
    // The callback set above counts steps; offscreen frames must leave it at 0.
    EXPECT_EQ(steps, 0) << "an offscreen frame does not step the world";
    EXPECT_EQ(renderer->lastRenderFrameMs(), 0) << "nor does it count as an on-screen frame";
    EXPECT_EQ(renderer->smoothedFPS(), 120);
}

TEST_F(RendererTest, EveryPointLightOfAFrameLightsTheTable)
{
    // The lit stage shades its first lights unrolled and the rest, in frames that have more,
    // in a variant of its own: the last light of each frame, bright over the board, must show
    // whichever way it is shaded.
    const TestWorld::PointLight faint{{-3, 3, -3}, 12, {1, 1, 1}, 0.01f};
    // Far brighter (8 against 0.01) and closer to the board than the faint lights, so its effect
    // shows in the mean colour.
    const TestWorld::PointLight bright{{1.5f, 1.5f, 1.5f}, 6, {1, 1, 1}, 8};
    // The counts sit at the unrolled limit, one past it, and at capacity, so the last light falls
    // on each side of the split.
    for (const std::size_t lights :
         {InstancePacking::unrolledLightCount, InstancePacking::unrolledLightCount + 1,
          InstancePacking::pointLightCapacity}) {
        auto world = std::make_shared<TestWorld>();
        // The world's own light over the board comes first.
        world->morePointLights.assign(lights - 2, faint);
        auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
        ASSERT_NE(renderer, nullptr);
        // The same renderer draws both frames, so the lights must be read from the world again for
        // each frame.
        const auto without = renderer->renderOffscreenRetinaFrame(320, 240);
        world->morePointLights.push_back(bright);
        const auto with = renderer->renderOffscreenRetinaFrame(320, 240);
        ASSERT_TRUE(without.image && with.image) << lights;
        const glm::dvec3 gained = render_test::meanColor(*with.image, 0, 240) -
                                  render_test::meanColor(*without.image, 0, 240);
        // The summed gain of the three channel means over the whole frame must exceed 3.
        EXPECT_GT(gained.r + gained.g + gained.b, 3) << lights << " lights";
    }
}

TEST_F(RendererTest, InstancedMeshesAreDrawnOnlyForStemsTheVaultHolds)
{
    auto world = std::make_shared<TestWorld>();
    auto withMeshes = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(withMeshes, nullptr);
    render_test::ScratchFolder emptyFolder;
    // An empty folder and no stems: this vault holds no meshes, so nothing instanced can be drawn.
    auto emptyVault = render_test::makeVault(m_device, emptyFolder.path(), {});
    auto withoutMeshes = VollaryMetal4Renderer::make(m_device, world, emptyVault);
    ASSERT_NE(withoutMeshes, nullptr);

    const auto board = withMeshes->renderOffscreenRetinaFrame(320, 240);
    const auto bare = withoutMeshes->renderOffscreenRetinaFrame(320, 240);
    ASSERT_TRUE(board.image && bare.image);
    // The test world's board (8 m wide) covers the middle of the picture.
    const glm::dvec3 middleWithBoard = render_test::meanColor(*board.image, 110, 130);
    const glm::dvec3 middleBare = render_test::meanColor(*bare.image, 110, 130);
    EXPECT_GT(glm::length(middleWithBoard - middleBare), 10);
    // Outside the board the two frames agree but for the board's shadow and glow.
    const glm::dvec3 edgeWithBoard = render_test::meanColor(*board.image, 0, 4);
    const glm::dvec3 edgeBare = render_test::meanColor(*bare.image, 0, 4);
    // The threshold of 12 leaves room for the board's shadow and glow near the edge.
    EXPECT_LT(glm::length(edgeWithBoard - edgeBare), 12);
    // Releases the renderer before the vault it was made with.
    withoutMeshes.reset();
    emptyVault.reset();
}

TEST_F(RendererTest, TheMoonlitRealmDrawsWaterAndStarsWithoutComplaint)
{
    auto world = worldAtTheHorizon();
    // Realm 1 is expected to show the water plane, which the assertion below requires.
    world->setActiveRealmIndex(1);
    ASSERT_TRUE(world->showWaterPlane());
    // The anamorphic scope draws letterbox bars at the top of the frame, which are sampled below.
    world->vcam().anamorphicScopeEnabled = true;
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(renderer, nullptr);
    const auto frame = renderer->renderOffscreenRetinaFrame(400, 300);
    ASSERT_TRUE(frame.image);
    // The letterbox bars are the flat (0.02, 0.02, 0.03).
    const glm::dvec3 bar = render_test::meanColor(*frame.image, 0, 20);
    // 0.02 × 255 ≈ 5.1 and 0.03 × 255 ≈ 7.7, so the bar means should be within 1 of 5 and 8.
    EXPECT_NEAR(bar.r, 5, 1);
    EXPECT_NEAR(bar.b, 8, 1);
    EXPECT_GT(render_test::luminanceDeviation(*frame.image), 4);
}

TEST_F(RendererTest, AnOffscreenFrameTakesOverTheImageItIsHandedBack)
{
    auto renderer = VollaryMetal4Renderer::make(m_device, std::make_shared<TestWorld>(), m_vault);
    ASSERT_NE(renderer, nullptr);
    auto first = renderer->renderOffscreenRetinaFrame(96, 64);
    ASSERT_TRUE(first.image);
    // Keeps the address of the first frame's pixel storage, to check that the next frame reuses
    // it.
    const std::uint8_t* const storage = first.image->pixels.data();
    auto again = renderer->renderOffscreenRetinaFrame(96, 64, std::move(*first.image));
    ASSERT_TRUE(again.image);
    // The same address shows the handed-back buffer was filled in place rather than replaced.
    EXPECT_EQ(again.image->pixels.data(), storage);
    // The reused buffer must hold exactly what a frame into a new buffer holds, with nothing left
    // from the earlier frame.
    EXPECT_TRUE(again.image->pixels == renderer->renderOffscreenRetinaFrame(96, 64).image->pixels);
    // A smaller frame into the larger buffer: 40 × 24 × 4 = 3840 bytes out of 96 × 64 × 4 = 24576,
    // and width and height must follow the new size.
    const auto smaller = renderer->renderOffscreenRetinaFrame(40, 24, std::move(*again.image));
    ASSERT_TRUE(smaller.image);
    EXPECT_EQ(smaller.image->width, 40u);
    EXPECT_EQ(smaller.image->height, 24u);
    EXPECT_TRUE(smaller.image->pixels ==
                renderer->renderOffscreenRetinaFrame(40, 24).image->pixels);
}

TEST_F(RendererTest, AnOffscreenFrameThatCannotBeMadeGivesNothing)
{
    auto renderer = VollaryMetal4Renderer::make(m_device, std::make_shared<TestWorld>(), m_vault);
    ASSERT_NE(renderer, nullptr);
    // A zero width, a negative height, a width of 2^40, and 2^20 × 2^20 pixels are each expected
    // to be refused.
    for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{0, 100},
                                        {100, -5},
                                        {std::int64_t{1} << 40, 10},
                                        {1 << 20, 1 << 20}}) {
        const auto frame = renderer->renderOffscreenRetinaFrame(width, height);
        EXPECT_FALSE(frame.image) << width << " x " << height;
        // A refused frame reports no GPU time either.
        EXPECT_EQ(frame.gpuMs, 0);
    }
    // Afterwards the renderer still renders.
    EXPECT_TRUE(renderer->renderOffscreenRetinaFrame(64, 64).image);
}

TEST_F(RendererTest, TheDepthPrePassAndTheKeptShadowMapLeaveThePictureAsItWas)
{
    auto world = worldAtTheHorizon();
    // The reference skips the depth pre-pass, redraws the shadow map each frame and always runs
    // the post effects; the default renderer below uses its shortcuts, and the two must agree.
    auto reference = VollaryMetal4Renderer::make(
        m_device, world, m_vault, ShaderProgram::source(),
        {DepthPrePass::off, ShadowMapUpdates::everyFrame, PostEffectPasses::always});
    auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_TRUE(reference && renderer);
    // The second realm moves the sun: a kept shadow map must be drawn again for it.
    for (const std::int64_t realm : {0, 0, 1}) {
        world->setActiveRealmIndex(realm);
        const auto expected = reference->renderOffscreenRetinaFrame(320, 180);
        const auto frame = renderer->renderOffscreenRetinaFrame(320, 180);
        ASSERT_TRUE(expected.image && frame.image);
        // 50 dB allows a mean squared error of at most 255² / 10^5 ≈ 0.65 per colour byte.
        EXPECT_GE(render_test::peakSignalToNoiseRatio(*expected.image, *frame.image), 50)
            << "realm " << realm;
    }
}

TEST_F(RendererTest, LeavingOutTheLightShaftsAndTheLensBlurWhereTheyCannotReachChangesNoPixel)
{
    const std::string source(ShaderProgram::source());
    // With no taps the lens blur adds nothing, so this source is the frame without it.
    const std::string withoutLensBlur = render_test::replacedOnce(
        source, "int tapCount = maximumRadius > 0.45 ? 10 : 0;", "int tapCount = 0;");
    const std::string withoutLightShafts = render_test::replacedOnce(
        source, "shafts = u.sunColorAndStarlight.rgb * shaft * u.sunScreenUVAndGodRay.z;",
        "shafts = vec3(0.0);");
    // The test world's lens focuses on the table's centre.
    struct Case {
        std::string what;
        float pitch;
        float distance;
        bool lensBlurShows;
        bool lightShaftsShow;
    };
    // For each view the expectations say whether the lens blur and the light shafts actually show,
    // so skipping them where they cannot reach is tested both where they show and where they do
    // not.
    for (const Case& view :
         {Case{"looking down on the table", 0.86f, 20, false, false},
          Case{"along the horizon, where the sky shows", 0.2f, 20, false, true},
          Case{"close to the table, the terrain far beyond the focus", 0.5f, 1.2f, true, false}}) {
        auto world = std::make_shared<TestWorld>();
        world->setOrbitPitch(view.pitch);
        world->setOrbitDistance(view.distance);
        world->convergeCameraImmediately();
        // Each call makes a renderer of its own; if make fails the frame is nullopt, which the
        // assertion below reports.
        const auto frameOf = [&](const std::string& program, RendererOptions options) {
            auto renderer = VollaryMetal4Renderer::make(m_device, world, m_vault, program, options);
            return renderer ? renderer->renderOffscreenRetinaFrame(320, 180).image : std::nullopt;
        };
        // Every pass always runs; the default options in the fourth frame must give the same
        // pixels.
        const RendererOptions always{DepthPrePass::on, ShadowMapUpdates::whenCastersMove,
                                     PostEffectPasses::always};
        const auto reference = frameOf(source, always);
        const auto unblurred = frameOf(withoutLensBlur, always);
        const auto unlit = frameOf(withoutLightShafts, always);
        const auto frame = frameOf(source, {});
        ASSERT_TRUE(reference && unblurred && unlit && frame) << view.what;
        // Removing an effect must change pixels exactly when the view says it shows, or the view
        // would not test skipping it.
        EXPECT_EQ(reference->pixels != unblurred->pixels, view.lensBlurShows) << view.what;
        EXPECT_EQ(reference->pixels != unlit->pixels, view.lightShaftsShow) << view.what;
        // Exact equality, not a PSNR bound: leaving out passes where they cannot reach must change
        // no pixel.
        EXPECT_TRUE(reference->pixels == frame->pixels) << view.what;
    }
}

TEST_F(RendererTest, TheCompiledProgramIsStoredOnceAndADamagedEntryIsCompiledAgain)
{
    useOwnStartupCache();
    // The entry's path under the test's own cache home.
    const std::filesystem::path entry = m_cacheHome.path() / "vollary" / "shader-program";
    auto world = std::make_shared<TestWorld>();
    ASSERT_NE(VollaryMetal4Renderer::make(m_device, world, m_vault), nullptr);
    ASSERT_TRUE(std::filesystem::is_regular_file(entry));
    // The write time and bytes of the first store, to check that later makes leave or restore
    // them.
    const auto storedTime = std::filesystem::last_write_time(entry);
    const std::vector<std::uint8_t> stored = platform::readFile(entry);

    const auto fromCache = VollaryMetal4Renderer::make(m_device, world, m_vault);
    ASSERT_NE(fromCache, nullptr);
    EXPECT_TRUE(fromCache->renderOffscreenRetinaFrame(64, 64).image);
    // A second make reads the entry without writing it again.
    EXPECT_EQ(std::filesystem::last_write_time(entry), storedTime) << "a hit stores nothing";

    std::vector<std::uint8_t> damaged = stored;
    // Flips every bit of the middle byte of the stored entry.
    damaged[damaged.size() / 2] ^= 0xFF;
    // The damaged bytes replace the entry in one atomic write.
    platform::writeFileAtomically(entry, std::as_bytes(std::span(damaged)));
    EXPECT_NE(VollaryMetal4Renderer::make(m_device, world, m_vault), nullptr);
    // The entry written after compiling again is byte for byte the first one, so compiling the
    // same source stores the same bytes.
    EXPECT_EQ(platform::readFile(entry), stored);
}
