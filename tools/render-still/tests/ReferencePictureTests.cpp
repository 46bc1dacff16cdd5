// The first frame of each of the game's modes, on its settled camera from the fixed match
// seed, against the reference pictures kept beside this test: the renderer may get cheaper,
// but what it draws must stay within 40 dB PSNR of them, at both sizes the pictures are kept
// at: a setting may hold at the small size and fail at the large one.

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/image/PNGCodec.h"

#include "GPUTestFixture.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr double leastDecibels = 40;

struct ReferencePicture {
    std::int64_t mode;
    const char* name;
};

constexpr ReferencePicture referencePictures[] = {
    {0, "backgammon"}, {1, "royal-ur"}, {2, "kalah"}, {3, "backgammon-versus-computer"}};

std::filesystem::path referenceFile(const ReferencePicture& picture, int width, int height)
{
    return std::filesystem::path(RENDER_STILL_REFERENCE_FRAMES) /
           (std::string(picture.name) + "-" + std::to_string(width) + "x" + std::to_string(height) +
            ".png");
}

class ReferencePictureTest : public GPUTestFixture {};

} // namespace

TEST_F(ReferencePictureTest, EachModeStaysWithinFortyDecibelsOfItsReferenceAtBothSizes)
{
    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{1280, 720}, Size{2266, 1488}}) {
        for (const ReferencePicture& picture : referencePictures) {
            const std::filesystem::path file = referenceFile(picture, size.width, size.height);
            const auto reference = platform::image::readPNG(file);
            ASSERT_TRUE(reference) << file;
            auto world = std::make_shared<BrimmochTarvelWorld>(picture.mode, 0xB5120262600);
            world->convergeCameraImmediately();
            auto vault =
                std::make_shared<VollaryMeshVault>(m_device, BrimmochTarvelWorld::vaultSpec());
            auto renderer = VollaryMetal4Renderer::make(m_device, world, vault);
            ASSERT_NE(renderer, nullptr);
            const auto frame = renderer->renderOffscreenRetinaFrame(size.width, size.height);
            ASSERT_TRUE(frame.image) << file;
            EXPECT_GE(render_test::peakSignalToNoiseRatio(*reference, *frame.image), leastDecibels)
                << file;
        }
    }
}
