/*
 * Builds compute pipelines for a device. makeComputePipeline first checks that the shader is a
 * compute shader with the named entry point. PipelineObjects then builds the layout from the
 * descriptor's bindings and push constant length, and only after that succeeds are those values
 * kept on the pipeline. Finally the Vulkan pipeline is created against that layout and handed to
 * PipelineObjects. On a failure at any step the partly built pipeline is released and null is
 * returned.
 */
#include "platform/gpu/ComputePipeline.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderModule.h"

#include "DeviceVulkan.h"
#include "PipelineObjects.h"

namespace platform::gpu {

ComputePipeline::ComputePipeline(std::shared_ptr<Device> device)
    : DeviceObject(std::move(device))
    , m_objects(std::make_unique<PipelineObjects>())
{
}

ComputePipeline::~ComputePipeline() = default;

std::shared_ptr<ComputePipeline>
Device::makeComputePipeline(const ComputePipelineDescriptor& descriptor)
{
    if (descriptor.computeShader == nullptr ||
        descriptor.computeShader->stage() != ShaderStage::compute ||
        !descriptor.computeShader->hasEntryPoint(descriptor.entryPoint)) {
        return nullptr;
    }
    // The constructor alone makes no Vulkan objects, so the pipeline stays unusable until both
    // makeLayout and adoptPipeline have run.
    std::shared_ptr<ComputePipeline> pipeline(new ComputePipeline(shared_from_this()));
    if (!pipeline->m_objects->makeLayout(*this, descriptor.bindings, VK_SHADER_STAGE_COMPUTE_BIT,
                                         descriptor.pushConstantLength)) {
        return nullptr;
    }
    pipeline->m_bindings = descriptor.bindings;
    pipeline->m_pushConstantLength = descriptor.pushConstantLength;

    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage = PipelineObjects::stage(VK_SHADER_STAGE_COMPUTE_BIT, *descriptor.computeShader,
                                        descriptor.entryPoint);
    info.layout = pipeline->m_objects->layout();
    VkPipeline created = VK_NULL_HANDLE;
    // The null handle passed second means no pipeline cache is used.
    if (vkCreateComputePipelines(m_vulkan->device, VK_NULL_HANDLE, 1, &info, nullptr, &created) !=
        VK_SUCCESS) {
        return nullptr;
    }
    pipeline->m_objects->adoptPipeline(created);
    return pipeline;
}

} // namespace platform::gpu
