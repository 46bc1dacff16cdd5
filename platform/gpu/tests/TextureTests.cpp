/*
 * Tests textures through the device and queue. The tests cover mipmap level counts and uploads
 * with padded source rows, read back from every level and slice of an array texture. They also
 * cover generated mipmaps as box averages, byte-exact half-float texels, and the refusal of
 * impossible textures and uploads. Upload takes a slice, a level, bytes and a row pitch. readBack
 * returns tightly packed rows, or no value on failure.
 */
#include "GPUTestFixture.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Half.h"
#include "platform/gpu/Texture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace platform::gpu;

namespace {

std::vector<std::byte> levelPattern(std::uint32_t width, std::uint32_t height, std::uint32_t slice,
                                    std::uint32_t level)
{
    // Four bytes per texel. The value mixes index, slice and level, so data landing in the wrong
    // slice or level shows up. For index 1, slice 2, level 1: 13 + 142 + 29 = 184, masked to a
    // byte.
    std::vector<std::byte> bytes(std::size_t{width} * height * 4);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<std::byte>((index * 13 + slice * 71 + level * 29) & 0xffu);
    }
    return bytes;
}

TextureDescriptor arrayDescriptor(std::uint32_t width, std::uint32_t height, std::uint32_t slices,
                                  PixelFormat format)
{
    TextureDescriptor descriptor;
    descriptor.textureType = TextureType::type2DArray;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.arrayLength = slices;
    // Every array texture these tests build has a full chain down to 1 × 1.
    descriptor.mipmapLevelCount = TextureDescriptor::fullMipmapLevelCount(width, height);
    return descriptor;
}

} // namespace

TEST(TextureDescriptorTest, FullMipmapChainReachesOneTexel)
{
    // Each halving of the larger side down to 1 adds a level: 5 → 2 → 1 gives 3, and 1024 needs
    // 11.
    EXPECT_EQ(TextureDescriptor::fullMipmapLevelCount(512, 512), 10u);
    EXPECT_EQ(TextureDescriptor::fullMipmapLevelCount(1024, 512), 11u);
    EXPECT_EQ(TextureDescriptor::fullMipmapLevelCount(5, 3), 3u);
    EXPECT_EQ(TextureDescriptor::fullMipmapLevelCount(1, 1), 1u);
}

using TextureTest = GPUTestFixture;

TEST_F(TextureTest, EveryLevelOfEverySliceRoundTrips)
{
    const auto texture = m_device->makeTexture(arrayDescriptor(12, 5, 3, PixelFormat::rgba8Unorm));
    ASSERT_NE(texture, nullptr);
    // 12 × 5 halves to 6 × 2, then 3 × 1, then 1 × 1, giving four levels.
    ASSERT_EQ(texture->mipmapLevelCount(), 4u);
    EXPECT_EQ(texture->width(3), 1u);
    EXPECT_EQ(texture->height(2), 1u);

    for (std::uint32_t level = 0; level < texture->mipmapLevelCount(); ++level) {
        for (std::uint32_t slice = 0; slice < 3; ++slice) {
            const std::uint32_t width = texture->width(level);
            // Padded rows: the copy must honour the row pitch.
            const std::uint32_t bytesPerRow = width * 4 + 8;
            const auto pattern = levelPattern(width, texture->height(level), slice, level);
            std::vector<std::byte> padded(std::size_t{bytesPerRow} * texture->height(level));
            for (std::uint32_t row = 0; row < texture->height(level); ++row) {
                std::memcpy(padded.data() + row * bytesPerRow, pattern.data() + row * width * 4,
                            width * 4);
            }
            ASSERT_TRUE(m_queue->upload(*texture, slice, level, padded, bytesPerRow));
        }
    }
    for (std::uint32_t level = 0; level < texture->mipmapLevelCount(); ++level) {
        for (std::uint32_t slice = 0; slice < 3; ++slice) {
            SCOPED_TRACE(testing::Message() << "level " << level << " slice " << slice);
            // The comparison is with the unpadded pattern, so readBack must return rows without
            // the upload's padding.
            EXPECT_EQ(m_queue->readBack(*texture, slice, level),
                      levelPattern(texture->width(level), texture->height(level), slice, level));
        }
    }
}

TEST_F(TextureTest, MipmapsAverageTheLevelAbove)
{
    // Level 0 holds a uniform value per 4 × 4 block, so every box average is exact.
    const auto texture = m_device->makeTexture(arrayDescriptor(8, 8, 2, PixelFormat::rgba8Unorm));
    ASSERT_NE(texture, nullptr);
    const auto blockValue = [](std::uint32_t x, std::uint32_t y, std::uint32_t slice) {
        // Each 4 × 4 block gets 0, 4, 8 or 12, plus 100 per slice, so the largest value is 112,
        // which fits in a byte.
        return static_cast<unsigned>(((x / 4) + 2 * (y / 4)) * 4 + 100 * slice);
    };
    for (std::uint32_t slice = 0; slice < 2; ++slice) {
        std::vector<std::byte> texels(8 * 8 * 4);
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 8; ++x) {
                const auto value = static_cast<std::byte>(blockValue(x, y, slice));
                for (int channel = 0; channel < 4; ++channel) {
                    texels[(y * 8 + x) * 4 + channel] = value;
                }
            }
        }
        ASSERT_TRUE(m_queue->upload(*texture, slice, 0, texels, 8 * 4));
    }
    ASSERT_TRUE(m_queue->submitAndWait(
        [&](CommandBuffer& commands) { commands.generateMipmaps(*texture); }));

    for (std::uint32_t slice = 0; slice < 2; ++slice) {
        const auto level1 = m_queue->readBack(*texture, slice, 1);
        ASSERT_TRUE(level1.has_value());
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                // Level-1 texel (x, y) averages level-0 texels 2x to 2x+1 and 2y to 2y+1, all in
                // one block, so it equals that block's value. Only the first channel is checked.
                EXPECT_EQ(std::to_integer<unsigned>((*level1)[(y * 4 + x) * 4]),
                          blockValue(x * 2, y * 2, slice));
            }
        }
        const auto level3 = m_queue->readBack(*texture, slice, 3);
        ASSERT_TRUE(level3.has_value());
        // The mean of 0, 4, 8 and 12, plus the slice's offset.
        EXPECT_EQ(std::to_integer<unsigned>((*level3)[0]), 6u + 100 * slice);
    }
}

TEST_F(TextureTest, HalfFloatTexturesKeepValuesAboveOne)
{
    const auto texture =
        m_device->makeTexture({.pixelFormat = PixelFormat::rgba16Float, .width = 3, .height = 2});
    ASSERT_NE(texture, nullptr);
    // The values index × 0.4 run up to 23 × 0.4 = 9.2.
    std::vector<std::uint16_t> texels(3 * 2 * 4);
    for (std::size_t index = 0; index < texels.size(); ++index) {
        texels[index] = halfFromFloat(static_cast<float>(index) * 0.4f);
    }
    // The row pitch is 3 texels × 4 channels × 2 bytes = 24.
    ASSERT_TRUE(m_queue->upload(*texture, 0, 0, std::as_bytes(std::span(texels)), 3 * 8));
    const auto readBack = m_queue->readBack(*texture, 0, 0);
    ASSERT_TRUE(readBack.has_value());
    ASSERT_EQ(readBack->size(), texels.size() * 2);
    // A bytewise match shows no clamping or conversion on the way in or out.
    EXPECT_EQ(std::memcmp(readBack->data(), texels.data(), readBack->size()), 0);
}

TEST_F(TextureTest, RefusesImpossibleTexturesAndShortUploads)
{
    TextureDescriptor noWidth;
    noWidth.width = 0;
    EXPECT_EQ(m_device->makeTexture(noWidth), nullptr);
    TextureDescriptor tooManyLevels;
    tooManyLevels.width = 8;
    tooManyLevels.height = 8;
    // An 8 × 8 texture has only four levels: 8, 4, 2 and 1.
    tooManyLevels.mipmapLevelCount = 5;
    EXPECT_EQ(m_device->makeTexture(tooManyLevels), nullptr);
    TextureDescriptor flatWithSlices;
    // A descriptor left at its default type but given two slices is refused, unlike the array
    // type.
    flatWithSlices.arrayLength = 2;
    EXPECT_EQ(m_device->makeTexture(flatWithSlices), nullptr);
    TextureDescriptor huge;
    huge.width = 1u << 30;
    huge.height = 1u << 30;
    EXPECT_EQ(m_device->makeTexture(huge), nullptr);

    const auto texture = m_device->makeTexture(arrayDescriptor(4, 4, 2, PixelFormat::rgba8Unorm));
    ASSERT_NE(texture, nullptr);
    // A 4 × 4 rgba8 level is 64 bytes at a pitch of 16, so one byte less is refused.
    const std::vector<std::byte> tooShort(4 * 4 * 4 - 1);
    EXPECT_FALSE(m_queue->upload(*texture, 0, 0, tooShort, 16));
    const std::vector<std::byte> enough(4 * 4 * 4);
    EXPECT_FALSE(m_queue->upload(*texture, 0, 0, enough, 12)); // rows shorter than the level
    EXPECT_FALSE(m_queue->upload(*texture, 2, 0, enough, 16)); // no third slice
    EXPECT_FALSE(m_queue->upload(*texture, 0, 3, enough, 16)); // no fourth level
    // A 4 × 4 texture has levels 4, 2 and 1 only, so level 3 has nothing to read.
    EXPECT_FALSE(m_queue->readBack(*texture, 0, 3).has_value());
    // The same bytes and pitch succeed on the second slice, so they are valid in themselves.
    EXPECT_TRUE(m_queue->upload(*texture, 1, 0, enough, 16));
}
