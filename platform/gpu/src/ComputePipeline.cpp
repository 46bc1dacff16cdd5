#include "platform/gpu/ComputePipeline.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderModule.h"

#include "ResourceLayout.h"

namespace platform::gpu {

ComputePipeline::ComputePipeline(std::shared_ptr<Device> device)
    : device_(std::move(device))
{
}

ComputePipeline::~ComputePipeline()
{
    const VkDevice vulkanDevice = device_->vulkanDevice();
    if (pipeline_ != VK_NULL_HANDLE) {
        vkDestroyPipeline(vulkanDevice, pipeline_, nullptr);
    }
    if (layout_ != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(vulkanDevice, layout_, nullptr);
    }
    if (setLayout_ != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(vulkanDevice, setLayout_, nullptr);
    }
}

std::shared_ptr<ComputePipeline>
Device::makeComputePipeline(const ComputePipelineDescriptor& descriptor)
{
    if (descriptor.computeShader == nullptr ||
        descriptor.computeShader->stage() != ShaderStage::compute ||
        !descriptor.computeShader->hasEntryPoint(descriptor.entryPoint)) {
        return nullptr;
    }
    std::shared_ptr<ComputePipeline> pipeline(new ComputePipeline(shared_from_this()));
    const auto layout =
        makeResourceLayout(device_, limits_, descriptor.bindings, VK_SHADER_STAGE_COMPUTE_BIT,
                           descriptor.pushConstantLength);
    if (!layout) {
        return nullptr;
    }
    pipeline->setLayout_ = layout->setLayout;
    pipeline->layout_ = layout->pipelineLayout;
    pipeline->bindings_ = descriptor.bindings;
    pipeline->pushConstantLength_ = descriptor.pushConstantLength;

    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = descriptor.computeShader->vulkanModule();
    info.stage.pName = descriptor.entryPoint.c_str();
    info.layout = pipeline->layout_;
    if (vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr,
                                 &pipeline->pipeline_) != VK_SUCCESS) {
        pipeline->pipeline_ = VK_NULL_HANDLE;
        return nullptr;
    }
    return pipeline;
}

} // namespace platform::gpu
