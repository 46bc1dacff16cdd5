// The showcase rendered on the GPU from synthetic heroes: glowing boxes of distinct colours,
// so that a probe at each slot's projected centre tells which mesh stands there.

#include "asset-io/herokit/TeskMetal4HeroShowcaseRendererV1040.h"

#include "GPUTestFixture.h"
#include "HeroTestFiles.h"

#include "platform/image/PNGCodec.h"

#include <array>
#include <glm/vec4.hpp>

using herokit::testing::Emission;
using herokit::testing::ScratchFolder;
using herokit::testing::solidBox;
using Renderer = TeskMetal4HeroShowcaseRendererV1040;

namespace {

constexpr float boxSize = 0.8f;

// Which of red, green and blue a pixel shows brightly, as bits 4, 2 and 1.
int brightChannels(const platform::image::RGBA8Image& image, glm::ivec2 pixel)
{
    const std::size_t at = (static_cast<std::size_t>(pixel.y) * image.width + pixel.x) * 4;
    int channels = 0;
    for (int channel = 0; channel < 3; ++channel) {
        if (image.pixels[at + channel] > 128) {
            channels |= 4 >> channel;
        }
    }
    return channels;
}

// Where the centre of a box standing in a slot appears in the picture.
glm::ivec2 slotCentre(std::size_t slot)
{
    const Renderer::Slot& placement = Renderer::slots[slot];
    const glm::vec3 centre =
        placement.position + glm::vec3(0.0f, boxSize * 0.5f * placement.scale, 0.0f);
    const glm::vec4 clip = Renderer::showcaseViewProjection() * glm::vec4(centre, 1.0f);
    const float x = (clip.x / clip.w * 0.5f + 0.5f) * Renderer::imageWidth;
    const float y = (0.5f - clip.y / clip.w * 0.5f) * Renderer::imageHeight;
    return {static_cast<int>(x), static_cast<int>(y)};
}

class HeroShowcaseRender : public GPUTestFixture {
protected:
    // Red, green, blue, yellow, magenta and cyan heroes, in canonical order, except `missing`.
    void writeHeroes(std::optional<std::size_t> missing)
    {
        for (std::size_t hero = 0; hero < heroColors.size(); ++hero) {
            if (hero != missing) {
                const int bits = heroColors[hero];
                const glm::vec3 color((bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0);
                m_scratch.write(solidBox(glm::vec3(boxSize), color, Emission::emissive),
                                TeskBlenderHeroKitCatalogV1040::canonicalFilenames[hero]);
            }
        }
    }

    HeroShowcaseProof renderShowcase()
    {
        const auto renderer = Renderer::make(m_device, {{}, m_scratch.path()});
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr) {
            return {};
        }
        return renderer->auditAndRenderShowcaseProof(picturePath());
    }

    std::filesystem::path picturePath() const
    {
        return m_scratch.path() / "proof" / "nested" / "showcase.png";
    }

    static constexpr std::array<int, 6> heroColors = {4, 2, 1, 6, 5, 3};
    ScratchFolder m_scratch;
};

} // namespace

TEST_F(HeroShowcaseRender, LaterHeroesMoveUpWhenOneIsMissing)
{
    writeHeroes(1);
    const HeroShowcaseProof proof = renderShowcase();
    EXPECT_EQ(proof.picture, HeroShowcasePicture::written);
    ASSERT_EQ(proof.audits.size(), 5u);
    const std::size_t loadedHeroes[] = {0, 2, 3, 4, 5};
    for (std::size_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(proof.audits[slot].filename,
                  TeskBlenderHeroKitCatalogV1040::canonicalFilenames[loadedHeroes[slot]]);
    }

    const auto picture = platform::image::readPNG(picturePath());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, Renderer::imageWidth);
    ASSERT_EQ(picture->height, Renderer::imageHeight);
    for (std::size_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(brightChannels(*picture, slotCentre(slot)), heroColors[loadedHeroes[slot]])
            << "slot " << slot + 1;
    }
    // The sixth slot shows the dark floor.
    EXPECT_EQ(brightChannels(*picture, slotCentre(5)), 0);
}

TEST_F(HeroShowcaseRender, WithoutHeroesTheFloorIsStillDrawnAndWritten)
{
    const HeroShowcaseProof proof = renderShowcase();
    EXPECT_TRUE(proof.audits.empty());
    ASSERT_EQ(proof.picture, HeroShowcasePicture::written);
    const auto picture = platform::image::readPNG(picturePath());
    ASSERT_TRUE(picture);
    // Stored as 8-bit RGB: the file has no alpha channel at all.
    const auto header = platform::image::readPNGHeaderOfFile(picturePath());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bitDepth, 8);
    EXPECT_EQ(header->colorType, platform::image::PNGColorType::rgb);
    EXPECT_FALSE(header->declaresAlpha());

    const auto pixelAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (static_cast<std::size_t>(y) * picture->width + x) * 4;
        return glm::ivec4(picture->pixels[at], picture->pixels[at + 1], picture->pixels[at + 2],
                          picture->pixels[at + 3]);
    };
    // The top rows lie above the floor's far edge: the clear colour (0.04, 0.06, 0.11).
    const glm::ivec4 sky = pixelAt(800, 2);
    EXPECT_NEAR(sky.r, 10, 1);
    EXPECT_NEAR(sky.g, 15, 1);
    EXPECT_NEAR(sky.b, 28, 1);
    // The floor below the centre is lighter and bluer than the clear colour.
    const glm::ivec4 floor = pixelAt(800, 700);
    EXPECT_GT(floor.b, sky.b);
    EXPECT_GT(floor.b, floor.r);
    for (std::size_t at = 3; at < picture->pixels.size(); at += 4) {
        ASSERT_EQ(picture->pixels[at], 255);
    }
}
