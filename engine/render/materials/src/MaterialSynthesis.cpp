/*
 * Builds the material texture array and fills it on the GPU. makeMaterialArray describes the empty
 * array. makeKernelPipeline compiles the GLSL kernel to SPIR-V and wraps it in a compute pipeline
 * with one storage-texture binding. synthesizeMaterialArrays records one dispatch over every slice
 * plus mipmap generation in a single command buffer, commits it and blocks until it finishes; a
 * failure at any step gives none.
 */
#include "MaterialSynthesis.h"

#include "engine/render/materials/VollaryPBRAndIBLBank.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Texture.h"

#include <chrono>

using namespace platform::gpu;

namespace {

// Texels per threadgroup along x and y as the dispatch counts them: 512 / 16 gives 32 × 32 groups
// per slice, and a texture size that is not a multiple of 16 would leave its edge texels
// unvisited.
constexpr std::uint32_t threadgroupWidth = 16;

std::shared_ptr<ComputePipeline> makeKernelPipeline(Device& device, std::string_view kernelSource)
{
    // The entry point is looked up by materialSynthesisKernelName, so a test's kernel source must
    // define a function of that name.
    const SpirvCompilation compilation =
        compileGLSL(kernelSource, ShaderStage::compute, materialSynthesisKernelName);
    if (!compilation.succeeded()) {
        return nullptr;
    }
    ComputePipelineDescriptor descriptor;
    descriptor.computeShader = device.makeShaderModule(compilation.words, ShaderStage::compute);
    if (descriptor.computeShader == nullptr) {
        return nullptr;
    }
    // Binding 0 must match the slot the array is set to before the dispatch.
    descriptor.bindings = {{0, BindingKind::storageTexture}};
    return device.makeComputePipeline(descriptor);
}

} // namespace

std::shared_ptr<Texture> makeMaterialArray(Device& device)
{
    TextureDescriptor descriptor;
    descriptor.textureType = TextureType::type2DArray;
    descriptor.pixelFormat = PixelFormat::rgba8Unorm;
    descriptor.width = VollaryPBRAndIBLBank::materialTextureSize;
    descriptor.height = VollaryPBRAndIBLBank::materialTextureSize;
    descriptor.arrayLength = VollaryPBRAndIBLBank::materialSliceCount;
    // The full chain is made here so that generateMipmaps and the cache's per-level copies have
    // every level to fill; shaderWrite lets the kernel store into level 0.
    descriptor.mipmapLevelCount =
        TextureDescriptor::fullMipmapLevelCount(descriptor.width, descriptor.height);
    descriptor.usage = TextureUsage::shaderRead | TextureUsage::shaderWrite;
    return device.makeTexture(descriptor);
}

std::optional<MaterialArrays> synthesizeMaterialArrays(Device& device, CommandQueue& commandQueue,
                                                       std::string_view kernelSource)
{
    MaterialArrays arrays;
    arrays.normalHeight = makeMaterialArray(device);
    if (!arrays.normalHeight) {
        return std::nullopt;
    }

    // Timing starts after the array exists, so the latency covers compilation, pipeline creation
    // and the GPU work only.
    const auto start = std::chrono::steady_clock::now();
    const auto pipeline = makeKernelPipeline(device, kernelSource);
    if (pipeline == nullptr) {
        return std::nullopt;
    }
    const auto commands = commandQueue.makeCommandBuffer();
    if (commands == nullptr) {
        return std::nullopt;
    }
    constexpr std::uint32_t groups = VollaryPBRAndIBLBank::materialTextureSize / threadgroupWidth;
    commands->setComputePipeline(*pipeline);
    commands->setTexture(*arrays.normalHeight, 0);
    // The third dimension gives each slice its own layer of 32 × 32 groups.
    commands->dispatchThreadgroups(groups, groups, VollaryPBRAndIBLBank::materialSliceCount);
    // Recorded after the dispatch in the same command buffer, so the lower levels are made from
    // the freshly written level 0.
    commands->generateMipmaps(*arrays.normalHeight);
    if (!commands->commit()) {
        return std::nullopt;
    }
    commands->waitUntilCompleted();
    // A commit can succeed while the GPU work later fails, so the final status is checked as well.
    if (commands->status() != CommandBufferStatus::completed) {
        return std::nullopt;
    }
    arrays.synthesisLatencyMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return arrays;
}
