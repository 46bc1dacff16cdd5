#include "platform/gpu/PipelineObjects.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderModule.h"

#include "ResourceLayout.h"

namespace platform::gpu {

PipelineObjects::~PipelineObjects()
{
    if (m_pipeline != VK_NULL_HANDLE) {
        vkDestroyPipeline(m_device, m_pipeline, nullptr);
    }
    if (m_layout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(m_device, m_layout, nullptr);
    }
    if (m_setLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(m_device, m_setLayout, nullptr);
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
    m_device = device.vulkanDevice();
    m_setLayout = layout->setLayout;
    m_layout = layout->pipelineLayout;
    m_bindings = std::move(bindings);
    return true;
}

} // namespace platform::gpu
