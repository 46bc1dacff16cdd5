/*
 * Tests that a pipeline cache's data can seed a new cache on the same device. That data begins
 * with the device's 32-byte cache header, which is itself a prefix of the device identity. A cache
 * made from data with a differing or shorter header is still made but left unseeded, and pipelines
 * must build with every such cache. Only a missing device yields no cache.
 */
#include "GPUTestFixture.h"
#include "TestShaders.h"

#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace platform::gpu;

namespace {

class PipelineCacheTest : public GPUTestFixture {
protected:
    // A depth-only pipeline made with the cache; false when it cannot be made.
    bool makePipeline(const std::shared_ptr<PipelineCache>& cache)
    {
        // With only a vertex shader and a depth format, this pipeline has no fragment stage and no
        // colour attachment.
        const SpirvCompilation compilation = compileGLSL(testShaderSource("Point.vert.glsl"),
                                                         ShaderStage::vertex, "cached pipeline");
        GraphicsPipelineDescriptor descriptor;
        descriptor.vertexShader =
            m_device->makeShaderModule(compilation.words, ShaderStage::vertex);
        descriptor.depthAttachmentPixelFormat = PixelFormat::depth32Float;
        descriptor.pipelineCache = cache;
        return GraphicsPipeline::make(m_device, descriptor) != nullptr;
    }
};

bool startsWith(const std::vector<std::byte>& bytes, const std::vector<std::byte>& prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

TEST_F(PipelineCacheTest, ItsDataSeedsACacheOfTheSameDeviceOnly)
{
    const std::vector<std::byte>& header = m_device->pipelineCacheHeader();
    ASSERT_EQ(header.size(), 32u);
    EXPECT_TRUE(startsWith(m_device->identity(), header));
    EXPECT_GT(m_device->identity().size(), header.size());

    const auto empty = PipelineCache::make(m_device, {});
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isSeeded());
    ASSERT_TRUE(makePipeline(empty));
    // Read after one pipeline was made with the cache.
    const std::vector<std::byte> data = empty->data();
    ASSERT_TRUE(startsWith(data, header));

    const auto seeded = PipelineCache::make(m_device, data);
    ASSERT_NE(seeded, nullptr);
    EXPECT_TRUE(seeded->isSeeded());
    EXPECT_TRUE(makePipeline(seeded));

    // Another device's data, or less than a header, is dropped.
    std::vector<std::byte> otherDevice = data;
    // Flipping a byte inside the 32-byte header makes it differ from this device's. The 31-byte
    // copy below is one byte short of a whole header.
    otherDevice[16] ^= std::byte{0xFF};
    const std::vector<std::byte> cutShort(data.begin(), data.begin() + 31);
    for (const std::vector<std::byte>& foreign : {otherDevice, cutShort}) {
        const auto cache = PipelineCache::make(m_device, foreign);
        ASSERT_NE(cache, nullptr);
        EXPECT_FALSE(cache->isSeeded());
        EXPECT_TRUE(makePipeline(cache));
    }
    // Without a device no cache is made at all, unlike foreign data, which only leaves the cache
    // unseeded.
    EXPECT_EQ(PipelineCache::make(nullptr, data), nullptr);
}
