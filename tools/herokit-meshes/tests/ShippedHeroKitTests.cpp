// The hero meshes the build wrote beside the application: each one's audit as the kit's loader
// makes it, and the showcase picture of all six, probed where the camera should see each mesh.

#include "HeroStems.h"

#include "asset-io/herokit/TeskMetal4HeroShowcaseRendererV1040.h"

#include "GPUTestFixture.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"

#include <cmath>
#include <glm/vec4.hpp>

using Catalog = TeskBlenderHeroKitCatalogV1040;
using Renderer = TeskMetal4HeroShowcaseRendererV1040;

namespace {

// These locations point locating and rendering at the resource folder the build defines, so both
// tests read the files as the build wrote them.
const HeroAssetLocations shippedLocations{{}, HEROKIT_RESOURCE_FOLDER};

// The mean colour difference of two pictures over a square around a pixel.
double meanDifference(const platform::image::RGBA8Image& first,
                      const platform::image::RGBA8Image& second, glm::ivec2 centre, int radius)
{
    double sum = 0;
    int count = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y) {
        for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
            // Pixels are read as four bytes each, row after row of first's width. Both pictures
            // must therefore share a size, and the square must lie inside them; alpha is left out.
            const std::size_t at = (static_cast<std::size_t>(y) * first.width + x) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                sum += std::abs(int{first.pixels[at + channel]} - int{second.pixels[at + channel]});
                ++count;
            }
        }
    }
    // A radius of 4 covers 81 pixels and 243 channel values, so the result is a mean absolute
    // difference between 0 and 255.
    return sum / count;
}

// Where the middle of a mesh of that height range, standing in a slot, appears.
glm::ivec2 slotCentre(std::size_t slot, const TeskHeroKitAuditV1040& audit)
{
    const Renderer::Slot& placement = Renderer::slots[slot];
    // The audit's height range is in the mesh's own units, so the slot's scale turns its middle
    // into a height above the slot's position.
    const float middle = (audit.minY + audit.maxY) * 0.5f * placement.scale;
    const glm::vec4 clip = Renderer::showcaseViewProjection() *
                           glm::vec4(placement.position + glm::vec3(0.0f, middle, 0.0f), 1.0f);
    // Dividing by w gives coordinates from -1 to 1, which are mapped to pixels. y is flipped
    // because image rows run downwards, so (0, 0) lands at the picture's centre.
    return {static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * Renderer::imageWidth),
            static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * Renderer::imageHeight)};
}

} // namespace

TEST(ShippedHeroKit, EachMeshLoadsGroundedWithItsModelledGeometry)
{
    struct Case {
        std::string_view filename;
        float lowestTop;
        float highestTop;
    };
    const Case cases[] = {
        {"Hero_GrandPiano_V1040.twmesh", 1.2f, 1.8f},
        {"Hero_CrystalChandelier_V1040.twmesh", 1.3f, 1.7f},
        {"Hero_CoopMoverBot_V1040.twmesh", 1.5f, 1.8f},
        {"Hero_PlasmaCoreTank_V1040.twmesh", 1.5f, 1.8f},
        {"Hero_GolfProAvatar_V1040.twmesh", 1.7f, 1.95f},
        {"Hero_SiliconDiePackage_V1040.twmesh", 0.3f, 0.5f},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.filename);
        const auto path = Catalog::locateHeroAsset(testCase.filename, shippedLocations);
        ASSERT_TRUE(path);
        // The file bytes are kept so that their count can be checked against the audit's reported
        // size.
        const std::vector<std::uint8_t> file = platform::readFile(*path);
        const auto mesh = Catalog::decodeTWMSv2(file, testCase.filename);
        ASSERT_TRUE(mesh);
        // The model is built again here, so a shipped file that no longer matches the current
        // modellers fails these counts.
        const TwmsLayout modelled = herokit::meshes::modelHero(testCase.filename).layout();
        const TeskHeroKitAuditV1040& audit = mesh->audit;
        EXPECT_EQ(audit.filename, testCase.filename);
        EXPECT_EQ(audit.meshletCount, static_cast<std::int64_t>(modelled.meshlets.size()));
        EXPECT_EQ(audit.vertexCount, static_cast<std::int64_t>(modelled.vertices.size()));
        // The triangle blob holds three entries per triangle.
        EXPECT_EQ(audit.triangleCount, static_cast<std::int64_t>(modelled.triangleBlob.size() / 3));
        EXPECT_EQ(audit.fileSizeBytes, static_cast<std::int64_t>(file.size()));
        // Exactly zero holds because standOnGround subtracts the lowest y from every vertex, and
        // the lowest one minus itself is 0.
        EXPECT_EQ(audit.minY, 0.0f);
        EXPECT_GE(audit.maxY, testCase.lowestTop);
        EXPECT_LE(audit.maxY, testCase.highestTop);
        EXPECT_TRUE(audit.groundedOK);
    }
}

using ShippedHeroShowcase = GPUTestFixture;

TEST_F(ShippedHeroShowcase, PictureShowsEveryMeshInItsSlot)
{
    const auto renderer = Renderer::make(m_device, shippedLocations);
    ASSERT_NE(renderer, nullptr);
    const std::filesystem::path picturePath = HEROKIT_SHOWCASE_PICTURE;
    const HeroShowcaseProof proof = renderer->auditAndRenderShowcaseProof(picturePath);
    ASSERT_EQ(proof.picture, HeroShowcasePicture::written);
    ASSERT_EQ(proof.audits.size(), 6u);
    for (std::size_t hero = 0; hero < 6; ++hero) {
        EXPECT_EQ(proof.audits[hero].filename, Catalog::canonicalFilenames[hero]);
        EXPECT_TRUE(proof.audits[hero].groundedOK);
    }

    // The same view without heroes: the floor and the clear colour alone.
    const auto floorOnly = Renderer::make(m_device, {});
    ASSERT_NE(floorOnly, nullptr);
    const std::filesystem::path floorPath = picturePath.parent_path() / "Hero_Showcase_Floor.png";
    ASSERT_EQ(floorOnly->auditAndRenderShowcaseProof(floorPath).picture,
              HeroShowcasePicture::written);

    const auto picture = platform::image::readPNG(picturePath);
    const auto floor = platform::image::readPNG(floorPath);
    ASSERT_TRUE(picture && floor);
    for (std::size_t slot = 0; slot < 6; ++slot) {
        // Around each slot's centre, a 9 by 9 square must differ from the empty view by more than
        // 25 on average, which shows a mesh was drawn there.
        EXPECT_GT(meanDifference(*picture, *floor, slotCentre(slot, proof.audits[slot]), 4), 25.0)
            << proof.audits[slot].filename;
    }
    // Far from every slot, above the floor's far edge, nothing was drawn over the clear colour.
    EXPECT_LT(meanDifference(*picture, *floor, {40, 10}, 4), 1.0);
    EXPECT_LT(meanDifference(*picture, *floor, {1560, 10}, 4), 1.0);
}
