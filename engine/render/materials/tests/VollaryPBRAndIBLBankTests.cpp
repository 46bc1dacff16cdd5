/*
 * Tests the material bank on a GPU device. It checks the shape of the synthesised
 * normal-and-height array, its texels against the CPU reference formulas, and its mipmap chain. It
 * also covers the failure paths of make, each way the sky texture is produced, and the start-up
 * cache round trip. The fixture gives each test an empty vault folder and a private cache folder
 * through XDG_CACHE_HOME, so no test sees a sky image or cache entry it did not create. Helpers
 * read textures back through a command queue and compare texels channel by channel within a
 * tolerance.
 */
#include "engine/render/materials/VollaryPBRAndIBLBank.h"

#include "GPUTestFixture.h"
#include "MaterialKernelReference.h"
#include "MaterialSynthesis.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include "engine/render/materials/StartupCache.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Half.h"
#include "platform/gpu/Texture.h"
#include "platform/image/PNGCodec.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::gpu;

namespace {

constexpr std::uint32_t materialSize = VollaryPBRAndIBLBank::materialTextureSize;

// Half-float RGBA texels of one level, as floats.
std::vector<float> readHalfTexels(CommandQueue& queue, Texture& texture)
{
    // This uses EXPECT rather than ASSERT because the helper returns a value. A failed read-back
    // records the failure and returns no values, and the caller's size assertion then stops the
    // test.
    const auto bytes = queue.readBack(texture, 0, 0);
    EXPECT_TRUE(bytes.has_value());
    std::vector<float> values;
    if (!bytes) {
        return values;
    }
    // Two bytes per half, low byte first; the bound at + 1 < size skips a trailing odd byte.
    for (std::size_t at = 0; at + 1 < bytes->size(); at += 2) {
        const auto bits =
            static_cast<std::uint16_t>(std::to_integer<unsigned>((*bytes)[at]) |
                                       std::to_integer<unsigned>((*bytes)[at + 1]) << 8);
        values.push_back(floatFromHalf(bits));
    }
    return values;
}

void expectTexel(const std::vector<float>& texels, std::uint32_t width, std::uint32_t x,
                 std::uint32_t y, std::array<float, 4> expected, float tolerance)
{
    // Texels are packed in rows of width texels, four floats each.
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    for (std::size_t channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(texels[at + channel], expected[channel], tolerance)
            << "texel (" << x << ", " << y << ") channel " << channel;
    }
}

class MaterialBankTest : public GPUTestFixture {
protected:
    void SetUp() override { GPUTestFixture::SetUp(); }
    void TearDown() override { GPUTestFixture::TearDown(); }

    std::filesystem::path skyFile() const { return m_vaultDir / "Sky_TropicalCoveV78.png"; }

    TemporaryFolder m_vaultFolder;
    // Initialised after m_vaultFolder, which is declared first, so the folder exists.
    const std::filesystem::path m_vaultDir = m_vaultFolder.path();
    // Every bank of these tests keeps its start-up cache here, not in the user's.
    TemporaryFolder m_cacheHome;
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME", m_cacheHome.path().c_str()};
};

// Every level of every slice of the bank's material array.
std::vector<std::vector<std::byte>> materialLevels(CommandQueue& queue,
                                                   const VollaryPBRAndIBLBank& bank)
{
    // Ordered slice by slice with every level inside each slice, so two banks compare equal only
    // level for level. A failed read-back becomes an empty vector and shows up as a difference.
    std::vector<std::vector<std::byte>> levels;
    Texture& texture = *bank.normalHeightArray();
    for (std::uint32_t slice = 0; slice < texture.arrayLength(); ++slice) {
        for (std::uint32_t level = 0; level < texture.mipmapLevelCount(); ++level) {
            levels.push_back(
                queue.readBack(texture, slice, level).value_or(std::vector<std::byte>{}));
        }
    }
    return levels;
}

void expectMaterialArrayShape(const std::shared_ptr<Texture>& texture)
{
    // ASSERT_NE here ends only this helper, not the calling test.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureType(), TextureType::type2DArray);
    EXPECT_EQ(texture->pixelFormat(), PixelFormat::rgba8Unorm);
    EXPECT_EQ(texture->width(), 512u);
    EXPECT_EQ(texture->height(), 512u);
    EXPECT_EQ(texture->arrayLength(), 4u);
    // 512 halves down to 1 in ten levels: 512, 256, …, 2, 1.
    EXPECT_EQ(texture->mipmapLevelCount(), 10u);
    EXPECT_TRUE(contains(texture->usage(), TextureUsage::shaderRead | TextureUsage::shaderWrite));
}

} // namespace

TEST(MaterialKernelReferenceTest, SmoothstepWithReversedEdgesFalls)
{
    // Reversed edges fall from 1 at x = 0 to 0 at 0.05 and stay 0 beyond; equal edges act as a
    // step at the edge.
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.05f, 0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.05f, 0.0f, 0.025f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.05f, 0.0f, 0.05f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.05f, 0.0f, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.15f, 0.85f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.2f, 0.2f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstepAnyOrder(0.2f, 0.2f, 0.2f), 1.0f);
}

// The bank must exist on this machine: without it the stage is drawn without materials.
TEST_F(MaterialBankTest, IsCreatedWithTheTexturesOfTheBank)
{
    const auto bank = VollaryPBRAndIBLBank::make(m_device, m_queue, m_vaultDir);
    ASSERT_NE(bank, nullptr);
    expectMaterialArrayShape(bank->normalHeightArray());
    ASSERT_NE(bank->hdriEnvTexture(), nullptr);
    EXPECT_EQ(bank->hdriEnvTexture()->pixelFormat(), PixelFormat::rgba16Float);
    EXPECT_EQ(bank->hdriEnvTexture()->mipmapLevelCount(), 1u);
    EXPECT_TRUE(contains(bank->hdriEnvTexture()->usage(), TextureUsage::shaderRead));
    // The private cache folder starts empty, so these arrays do not come from a cache entry.
    EXPECT_GT(bank->synthesisLatencyMs(), 0.0);
}

TEST_F(MaterialBankTest, MaterialArrayMatchesTheKernelFormulas)
{
    const auto bank = VollaryPBRAndIBLBank::make(m_device, m_queue, m_vaultDir);
    ASSERT_NE(bank, nullptr);
    // Every 31st texel along both axes, plus the last row and column, where the lattice wraps.
    std::vector<std::uint32_t> samples;
    // Gives coordinates 0, 31, …, 496, seventeen in all; 511 is then added for the wrapping edge,
    // making eighteen per axis.
    for (std::uint32_t coordinate = 0; coordinate < materialSize; coordinate += 31) {
        samples.push_back(coordinate);
    }
    samples.push_back(materialSize - 1);

    // Quantisation to 8 bits accounts for half a step; the rest is left for the driver.
    constexpr float tolerance = 1.0f / 255.0f;
    for (std::uint32_t slice = 0; slice < 4; ++slice) {
        const auto texels = m_queue->readBack(*bank->normalHeightArray(), slice, 0);
        ASSERT_TRUE(texels.has_value());
        for (const std::uint32_t y : samples) {
            for (const std::uint32_t x : samples) {
                const MaterialTexelReference expected =
                    referenceMaterialTexel(x, y, slice, materialSize);
                const std::size_t at = (std::size_t{y} * materialSize + x) * 4;
                for (std::size_t channel = 0; channel < 4; ++channel) {
                    // Bytes are unsigned-normalised, so a stored 128 means 128/255 ≈ 0.502.
                    const float stored =
                        std::to_integer<unsigned>((*texels)[at + channel]) / 255.0f;
                    ASSERT_NEAR(stored, expected[channel], tolerance)
                        << "slice " << slice << " texel (" << x << ", " << y << ") channel "
                        << channel;
                }
            }
        }
    }
}

// Every level is the 2 × 2 box average of the level above, within one step of rounding
// (drivers round the filtered value their own way).
TEST_F(MaterialBankTest, EveryMipmapLevelAveragesTheLevelAbove)
{
    const auto bank = VollaryPBRAndIBLBank::make(m_device, m_queue, m_vaultDir);
    ASSERT_NE(bank, nullptr);
    const std::shared_ptr<Texture>& array = bank->normalHeightArray();
    for (std::uint32_t slice = 0; slice < 4; ++slice) {
        auto above = m_queue->readBack(*array, slice, 0);
        ASSERT_TRUE(above.has_value());
        for (std::uint32_t level = 1; level < array->mipmapLevelCount(); ++level) {
            const auto here = m_queue->readBack(*array, slice, level);
            ASSERT_TRUE(here.has_value());
            const std::uint32_t width = array->width(level);
            const std::uint32_t aboveWidth = array->width(level - 1);
            // Levels are square, so each holds width × width × 4 bytes.
            ASSERT_EQ(here->size(), std::size_t{width} * width * 4);
            for (std::uint32_t y = 0; y < width; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    for (std::size_t channel = 0; channel < 4; ++channel) {
                        const auto texel = [&](std::uint32_t column, std::uint32_t row) {
                            return std::to_integer<unsigned>(
                                (*above)[(std::size_t{row} * aboveWidth + column) * 4 + channel]);
                        };
                        // The exact mean of the 2 × 2 block above; for example 10, 11, 11, 12
                        // gives 11.
                        const double mean =
                            (texel(2 * x, 2 * y) + texel(2 * x + 1, 2 * y) +
                             texel(2 * x, 2 * y + 1) + texel(2 * x + 1, 2 * y + 1)) /
                            4.0;
                        const unsigned stored = std::to_integer<unsigned>(
                            (*here)[(std::size_t{y} * width + x) * 4 + channel]);
                        ASSERT_NEAR(stored, mean, 1.0)
                            << "slice " << slice << " level " << level << " texel (" << x << ", "
                            << y << ") channel " << channel;
                    }
                }
            }
            // The level just checked becomes the reference for the next, so each level is compared
            // with its immediate parent, not with level 0.
            above = here;
        }
    }
}

TEST_F(MaterialBankTest, KernelThatDoesNotCompileGivesNoArrays)
{
    // The source cannot compile, so synthesis must report failure instead of producing arrays.
    EXPECT_FALSE(
        synthesizeMaterialArrays(*m_device, *m_queue, "#version 450\nvoid main() { x; }\n"));
    // make refuses a null queue or a null device.
    EXPECT_EQ(VollaryPBRAndIBLBank::make(m_device, nullptr, m_vaultDir), nullptr);
    EXPECT_EQ(VollaryPBRAndIBLBank::make(nullptr, m_queue, m_vaultDir), nullptr);
}

TEST_F(MaterialBankTest, GeneratedSkyWithoutAnImage)
{
    // The vault folder is empty, so the sky is generated; this also needs the fallback path to
    // hold no readable sky image.
    const auto sky = VollaryPBRAndIBLBank::loadOrBuildHDRI(m_device, m_vaultDir);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->width(), 256u);
    EXPECT_EQ(sky->height(), 128u);
    EXPECT_EQ(sky->pixelFormat(), PixelFormat::rgba16Float);
    EXPECT_EQ(sky->mipmapLevelCount(), 1u);

    const auto texels = readHalfTexels(*m_queue, *sky);
    ASSERT_EQ(texels.size(), 256u * 128u * 4u);
    // At u = v = 0 the glow is ≈ 0.0063, giving red 0.45 + 0.22 + 1.1 × 0.0063 ≈ 0.677, green 0.48
    // + 0.30 + 0.95 × 0.0063 ≈ 0.786 and blue 0.32 + 0.65 × 0.0063 ≈ 0.324.
    expectTexel(texels, 256, 0, 0, {0.6769f, 0.7859f, 0.3241f, 1.0f}, 0.001f);
    // The last row and column: v = u = 1, far from the glow.
    expectTexel(texels, 256, 255, 127, {0.22f, 0.30f, 0.74f, 1.0f}, 0.001f);
    // The texel nearest the glow's centre holds radiance far above 1.
    const std::size_t glow = (std::size_t{36} * 256 + 82) * 4;
    // Texel (82, 36) has u ≈ 0.322 and v ≈ 0.283, almost at the centre, so glow ≈ 4.2. That gives
    // red ≈ 0.32 + 0.22 + 4.62 ≈ 5.16 and green ≈ 0.34 + 0.30 + 3.99 ≈ 4.63.
    EXPECT_GT(texels[glow], 4.5f);
    EXPECT_GT(texels[glow + 1], 3.9f);
}

TEST_F(MaterialBankTest, SkyImageIsDecodedBoostedAndKeptAboveOne)
{
    // The image already has the sky's 1024 × 512 size, and every pixel except the four set below
    // is transparent black.
    platform::image::RGBA8Image image{1024, 512, std::vector<std::uint8_t>(1024 * 512 * 4, 0)};
    const std::uint8_t pixels[][4] = {
        {255, 255, 255, 255}, {200, 100, 50, 255}, {250, 0, 0, 255}, {255, 255, 255, 0}};
    for (std::size_t pixel = 0; pixel < 4; ++pixel) {
        std::copy(std::begin(pixels[pixel]), std::end(pixels[pixel]),
                  image.pixels.begin() + pixel * 4);
    }
    platform::image::writePNG(skyFile(), image);

    const auto sky = VollaryPBRAndIBLBank::loadOrBuildHDRI(m_device, m_vaultDir);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->width(), 1024u);
    EXPECT_EQ(sky->height(), 512u);
    EXPECT_EQ(sky->pixelFormat(), PixelFormat::rgba16Float);
    const auto texels = readHalfTexels(*m_queue, *sky);
    ASSERT_EQ(texels.size(), 1024u * 512u * 4u);
    // White decodes to linear 1, above 0.84, so it is boosted to 3.2. (200, 100, 50) stays below
    // 0.84 and gets 1.15: 0.674, 0.147, 0.032. (250, 0, 0) has red ≈ 0.957, so it becomes 3.064.
    expectTexel(texels, 1024, 0, 0, {3.2f, 3.2f, 3.2f, 1.0f}, 0.002f);
    expectTexel(texels, 1024, 1, 0, {0.674f, 0.147f, 0.032f, 1.0f}, 0.002f);
    expectTexel(texels, 1024, 2, 0, {3.064f, 0.0f, 0.0f, 1.0f}, 0.003f);
    // Drawn with premultiplied alpha: a transparent pixel is black; the alpha is not kept.
    expectTexel(texels, 1024, 3, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
    // The zero-filled rest of the image stays black, with alpha still 1.
    expectTexel(texels, 1024, 1023, 511, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
}

TEST_F(MaterialBankTest, SkyImageOfAnySizeIsScaledToFill)
{
    // A uniform 6 × 5 image, so whatever filtering the scaling uses, every texel of the result
    // must be (200, 100, 50) boosted by 1.15.
    platform::image::RGBA8Image small{6, 5, {}};
    for (int pixel = 0; pixel < 30; ++pixel) {
        small.pixels.insert(small.pixels.end(), {200, 100, 50, 255});
    }
    platform::image::writePNG(skyFile(), small);

    const auto sky = VollaryPBRAndIBLBank::loadOrBuildHDRI(m_device, m_vaultDir);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->width(), 1024u);
    EXPECT_EQ(sky->height(), 512u);
    const auto texels = readHalfTexels(*m_queue, *sky);
    ASSERT_EQ(texels.size(), 1024u * 512u * 4u);
    // Corners and an interior texel, to check that the image covers the whole sky.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {1023u, 511u}, {517u, 203u}, {0u, 511u}}) {
        expectTexel(texels, 1024, x, y, {0.674f, 0.147f, 0.032f, 1.0f}, 0.002f);
    }
}

TEST_F(MaterialBankTest, UnreadableSkyImageSelectsTheGeneratedSky)
{
    // The file starts like a PNG but holds no image, so decoding fails and the search falls
    // through to the generated sky.
    std::ofstream(skyFile(), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
    const auto sky = VollaryPBRAndIBLBank::loadOrBuildHDRI(m_device, m_vaultDir);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->width(), 256u);
    EXPECT_EQ(sky->height(), 128u);
}

TEST_F(MaterialBankTest, ArraysAreStoredOnceAndLoadedLaterAndADamagedEntryIsRemade)
{
    // A queue of its own, shared by every make call below.
    const auto queue = m_device->makeCommandQueue();
    const std::filesystem::path entry = m_cacheHome.path() / "vollary" / "material-arrays";
    const auto synthesized = VollaryPBRAndIBLBank::make(m_device, queue, m_vaultDir);
    ASSERT_NE(synthesized, nullptr);
    const auto expected = materialLevels(*queue, *synthesized);
    // The first make found no entry in the private cache folder, so it synthesised the arrays and
    // stored them here.
    ASSERT_TRUE(std::filesystem::is_regular_file(entry));
    const auto storedTime = std::filesystem::last_write_time(entry);
    const std::vector<std::uint8_t> stored = platform::readFile(entry);

    // A hit loads the arrays and leaves the entry as it is.
    const auto loaded = VollaryPBRAndIBLBank::make(m_device, queue, m_vaultDir);
    ASSERT_NE(loaded, nullptr);
    expectMaterialArrayShape(loaded->normalHeightArray());
    EXPECT_EQ(materialLevels(*queue, *loaded), expected);
    // An unchanged write time shows that the cache hit did not rewrite the entry.
    EXPECT_EQ(std::filesystem::last_write_time(entry), storedTime);

    // A damaged entry is not trusted: the arrays are synthesised again and stored over it.
    std::vector<std::uint8_t> damaged = stored;
    // Flips every bit of a middle byte; the entry must then be rejected instead of loaded.
    damaged[damaged.size() / 2] ^= 0xFF;
    platform::writeFileAtomically(entry, std::as_bytes(std::span(damaged)));
    const auto remade = VollaryPBRAndIBLBank::make(m_device, queue, m_vaultDir);
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(materialLevels(*queue, *remade), expected);
    // The rewritten entry matches the first one byte for byte, so synthesis and storing give the
    // same file each time.
    EXPECT_EQ(platform::readFile(entry), stored);
}
