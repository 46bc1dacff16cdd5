/*
 * Fills in shader stage descriptions, makes a pipeline's set layout and pipeline layout from its
 * bindings, and destroys what was made in reverse order of creation.
 */
#include "PipelineObjects.h"

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderModule.h"

#include "DeviceVulkan.h"
#include "ResourceLayout.h"
#include "VulkanObjects.h"

namespace platform::gpu {

PipelineObjects::~PipelineObjects()
{
    // Each handle is checked because makeLayout or pipeline creation may have failed; m_device is
    // set only together with the layouts.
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
    info.module = module.vulkan().module;
    // pName points into entryPoint, so that string must outlive the pipeline creation call.
    info.pName = entryPoint.c_str();
    return info;
}

bool PipelineObjects::makeLayout(const Device& device, std::span<const ResourceBinding> bindings,
                                 VkShaderStageFlags stages, std::uint32_t pushConstantLength)
{
    const Device::Vulkan& vulkan = device.vulkan();
    const auto layout =
        makeResourceLayout(vulkan.device, vulkan.limits, bindings, stages, pushConstantLength);
    if (!layout) {
        return false;
    }
    // Nothing is stored on failure, so every handle stays null.
    m_device = vulkan.device;
    m_setLayout = layout->setLayout;
    m_layout = layout->pipelineLayout;
    return true;
}

} // namespace platform::gpu
