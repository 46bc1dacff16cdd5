#include "platform/gpu/PipelineObjects.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderModule.h"

#include "ResourceLayout.h"

namespace platform::gpu {

PipelineObjects::~PipelineObjects()
{
    if (pipeline_ != VK_NULL_HANDLE) {
        vkDestroyPipeline(device_, pipeline_, nullptr);
    }
    if (layout_ != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device_, layout_, nullptr);
    }
    if (setLayout_ != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device_, setLayout_, nullptr);
    }
}

VkPipelineShaderStageCreateInfo PipelineObjects::stage(VkShaderStageFlagBits stage,
                                                       const ShaderModule& module,
                                                       const std::string& entryPoint)
{
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = module.vulkanModule();
    info.pName = entryPoint.c_str();
    return info;
}

bool PipelineObjects::makeLayout(const Device& device, std::vector<ResourceBinding> bindings,
                                 VkShaderStageFlags stages, std::uint32_t pushConstantLength)
{
    const auto layout = makeResourceLayout(device.vulkanDevice(), device.limits(), bindings, stages,
                                           pushConstantLength);
    if (!layout) {
        return false;
    }
    device_ = device.vulkanDevice();
    setLayout_ = layout->setLayout;
    layout_ = layout->pipelineLayout;
    bindings_ = std::move(bindings);
    return true;
}

} // namespace platform::gpu
