/*
 * Runs compute kernels from the test shader sources and checks their results bit for bit. The
 * kernels read and write private buffers, write every slice and level of a texture array, and
 * sample through both separate and combined samplers. Uploads and read-backs go through the
 * fixture's queue. The last test checks that dispatches with a missing pipeline, a missing binding
 * or an unsuitable binding make the command buffer fail to commit.
 */
#include "GPUTestFixture.h"
#include "TestShaders.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/Texture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace platform::gpu;

namespace {

// Views the vector's storage as bytes without copying it. The vector must outlive the span.
template <class T> std::span<const std::byte> bytesOf(const std::vector<T>& values)
{
    return std::as_bytes(std::span(values));
}

// Any trailing bytes that do not fill a whole T are dropped.
template <class T> std::vector<T> valuesOf(const std::vector<std::byte>& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

} // namespace

using ComputeTest = GPUTestFixture;

TEST_F(ComputeTest, DispatchReadsAndWritesPrivateBuffersExactly)
{
    // The bindings are two storage buffers and a uniform buffer. The final 4 matches the size of
    // the single uint32 that is later passed to setBytes.
    const auto pipeline = makeComputePipeline(testShaderSource("IntegerKernel.comp.glsl"),
                                              {{0, BindingKind::storageBuffer},
                                               {1, BindingKind::storageBuffer},
                                               {2, BindingKind::uniformBuffer}},
                                              4);
    ASSERT_NE(pipeline, nullptr);

    // Dispatching (1000 + 63) / 64 groups gives 16 groups and 1024 invocations, so the kernel must
    // skip the 24 invocations past the count it reads from the uniforms.
    constexpr std::uint32_t count = 1000; // not a multiple of the group size
    std::vector<std::uint32_t> inputs(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        // The products wrap modulo 2^32, which the expected values below reproduce.
        inputs[index] = index * 2654435761u;
    }
    const auto input = m_device->makeBuffer(count * 4, StorageMode::devicePrivate);
    // The 16 extra bytes are four words, pre-filled below with 0xffffffff to catch any writes past
    // the count.
    const auto output = m_device->makeBuffer(count * 4 + 16, StorageMode::devicePrivate);
    // The uniform buffer holds the multiplier and the element count in that order.
    const std::vector<std::uint32_t> parameters = {40503u, count};
    const auto uniforms = m_device->makeBuffer(bytesOf(parameters));
    ASSERT_TRUE(input && output && uniforms);
    ASSERT_TRUE(m_queue->upload(*input, 0, bytesOf(inputs)));

    const std::uint32_t offset = 0x9e3779b9u;
    ASSERT_TRUE(m_queue->submitAndWait([&](CommandBuffer& commands) {
        // The fill is recorded in the same command buffer before the dispatch, so the check at the
        // end also relies on the fill being ordered before the kernel's writes.
        commands.fill(*output, 0, output->length(), 0xffffffffu);
        commands.setComputePipeline(*pipeline);
        commands.setBuffer(*input, 0, 0);
        commands.setBuffer(*output, 0, 1);
        commands.setBuffer(*uniforms, 0, 2);
        commands.setBytes(std::as_bytes(std::span(&offset, 1)));
        commands.dispatchThreadgroups((count + 63) / 64, 1, 1);
    }));

    const auto results = m_queue->readBack(*output, 0, output->length());
    ASSERT_TRUE(results.has_value());
    const auto values = valuesOf<std::uint32_t>(*results);
    for (std::uint32_t index = 0; index < count; ++index) {
        // The expected value uses the same uint32 wraparound as the kernel. For example, index 1
        // expects (2654435761 * 40503 + offset) mod 2^32, XORed with 128.
        ASSERT_EQ(values[index], (inputs[index] * 40503u + offset) ^ (index << 7)) << index;
    }
    for (std::uint32_t index = count; index < values.size(); ++index) {
        EXPECT_EQ(values[index], 0xffffffffu) << "written past the count at " << index;
    }
}

TEST_F(ComputeTest, KernelWritesEverySliceOfATextureArray)
{
    const auto pipeline = makeComputePipeline(testShaderSource("PatternKernel.comp.glsl"),
                                              {{0, BindingKind::storageTexture}});
    ASSERT_NE(pipeline, nullptr);
    // Level 0 is 20x12 and level 1 is 10x6, each with three slices.
    const auto texture =
        m_device->makeTexture({.textureType = TextureType::type2DArray,
                               .width = 20,
                               .height = 12,
                               .arrayLength = 3,
                               .mipmapLevelCount = 2,
                               .usage = TextureUsage::shaderRead | TextureUsage::shaderWrite});
    ASSERT_NE(texture, nullptr);

    ASSERT_TRUE(m_queue->submitAndWait([&](CommandBuffer& commands) {
        commands.setComputePipeline(*pipeline);
        commands.setTexture(*texture, 0);
        commands.dispatchThreadgroups(3, 2, 3);
        // The second level gets the same pattern, clipped to its size.
        commands.setTexture(*texture, 0, 1);
        commands.dispatchThreadgroups(2, 1, 3);
    }));

    for (std::uint32_t level = 0; level < 2; ++level) {
        for (std::uint32_t slice = 0; slice < 3; ++slice) {
            const auto texels = m_queue->readBack(*texture, slice, level);
            ASSERT_TRUE(texels.has_value());
            const std::uint32_t width = texture->width(level);
            // A read-back returns one slice of one level, packed tightly at four bytes per texel.
            // For level 1 that is 10 * 6 * 4 = 240 bytes.
            ASSERT_EQ(texels->size(), width * texture->height(level) * 4u);
            for (std::uint32_t y = 0; y < texture->height(level); ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::size_t at = (y * width + x) * 4u;
                    ASSERT_EQ(std::to_integer<unsigned>((*texels)[at]), x);
                    ASSERT_EQ(std::to_integer<unsigned>((*texels)[at + 1]), y);
                    // The blue channel encodes the slice: 5, 45 and 85 for slices 0 to 2.
                    ASSERT_EQ(std::to_integer<unsigned>((*texels)[at + 2]), slice * 40 + 5);
                    ASSERT_EQ(std::to_integer<unsigned>((*texels)[at + 3]), 255u);
                }
            }
        }
    }
}

TEST_F(ComputeTest, KernelSamplesWithSeparateAndCombinedSamplers)
{
    const auto pipeline = makeComputePipeline(testShaderSource("SamplingKernel.comp.glsl"),
                                              {{0, BindingKind::sampledTexture},
                                               {1, BindingKind::sampler},
                                               {2, BindingKind::textureWithSampler},
                                               {3, BindingKind::storageBuffer}});
    ASSERT_NE(pipeline, nullptr);
    const auto texture =
        m_device->makeTexture({.pixelFormat = PixelFormat::rgba32Float, .width = 4, .height = 4});
    ASSERT_NE(texture, nullptr);
    std::vector<float> texels(4 * 4 * 4);
    for (std::size_t index = 0; index < texels.size(); ++index) {
        // The values run from -3.0 to 12.75 in steps of 0.25, all exactly representable as floats,
        // so exact equality holds.
        texels[index] = static_cast<float>(index) * 0.25f - 3.0f;
    }
    // The row pitch is 4 * 16 = 64 bytes: four texels of four 32-bit floats each.
    ASSERT_TRUE(m_queue->upload(*texture, 0, 0, bytesOf(texels), 4 * 16));
    const auto sampler = m_device->makeSampler(SamplerDescriptor{});
    // Holds 128 floats. The first 64 are expected from the separate texture and sampler, and the
    // next 64 from the combined binding.
    const auto output = m_device->makeBuffer(32 * 16, StorageMode::shared);
    ASSERT_TRUE(sampler && output);

    ASSERT_TRUE(m_queue->submitAndWait([&](CommandBuffer& commands) {
        commands.setComputePipeline(*pipeline);
        commands.setTexture(*texture, 0);
        commands.setSampler(*sampler, 1);
        commands.setTexture(*texture, *sampler, 2);
        commands.setBuffer(*output, 0, 3);
        commands.dispatchThreadgroups(1, 1, 1);
    }));

    std::vector<float> samples(32 * 4);
    std::memcpy(samples.data(), output->contents().data(), output->length());
    for (std::size_t index = 0; index < texels.size(); ++index) {
        EXPECT_EQ(samples[index], texels[index]) << index;
        EXPECT_EQ(samples[index + 64], texels[index]) << index;
    }
}

// Three command buffers are tried, each refused at commit: one dispatches with the storage texture
// unbound, one binds a texture made without shaderWrite usage, and one dispatches with no pipeline
// set.
TEST_F(ComputeTest, InvalidDispatchesSubmitNothing)
{
    const auto pipeline = makeComputePipeline(testShaderSource("PatternKernel.comp.glsl"),
                                              {{0, BindingKind::storageTexture}});
    ASSERT_NE(pipeline, nullptr);
    const auto texture =
        m_device->makeTexture({.textureType = TextureType::type2DArray, .width = 8, .height = 8});
    ASSERT_NE(texture, nullptr);

    const auto unbound = m_queue->makeCommandBuffer();
    unbound->setComputePipeline(*pipeline);
    unbound->dispatchThreadgroups(1, 1, 1);
    // A dispatch with a required binding missing marks the buffer failed immediately, before
    // commit.
    EXPECT_EQ(unbound->status(), CommandBufferStatus::failed);
    EXPECT_FALSE(unbound->commit());

    const auto notWritable = m_queue->makeCommandBuffer();
    notWritable->setComputePipeline(*pipeline);
    notWritable->setTexture(*texture, 0);
    notWritable->dispatchThreadgroups(1, 1, 1);
    EXPECT_FALSE(notWritable->commit());

    const auto noPipeline = m_queue->makeCommandBuffer();
    noPipeline->dispatchThreadgroups(1, 1, 1);
    EXPECT_FALSE(noPipeline->commit());
}
