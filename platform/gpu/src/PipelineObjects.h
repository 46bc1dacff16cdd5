#pragma once

// The Vulkan objects behind a pipeline of either kind, which its public header only names,
// owned together and destroyed with the pipeline: the layout of its one push descriptor set,
// its pipeline layout and the pipeline. The pipeline that holds them keeps the device alive.

#include "platform/gpu/ResourceBinding.h"

#include <cstdint>
#include <span>
#include <string>
#include <vulkan/vulkan.h>

namespace platform::gpu {

class Device;
class ShaderModule;

class PipelineObjects {
public:
    PipelineObjects() = default;
    ~PipelineObjects();
    PipelineObjects(const PipelineObjects&) = delete;
    PipelineObjects& operator=(const PipelineObjects&) = delete;

    // The stage of a pipeline to be made: the module's entry point for that stage.
    static VkPipelineShaderStageCreateInfo
    stage(VkShaderStageFlagBits stage, const ShaderModule& module, const std::string& entryPoint);

    // Makes the layouts of bindings, seen by stages; false when the bindings repeat an index,
    // the push-constant block does not fit the device or Vulkan refuses.
    bool makeLayout(const Device& device, std::span<const ResourceBinding> bindings,
                    VkShaderStageFlags stages, std::uint32_t pushConstantLength);
    // Takes the pipeline made with layout().
    void adoptPipeline(VkPipeline pipeline) { m_pipeline = pipeline; }

    VkPipelineLayout layout() const { return m_layout; }
    VkPipeline pipeline() const { return m_pipeline; }

private:
    VkDevice m_device = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_setLayout = VK_NULL_HANDLE;
    VkPipelineLayout m_layout = VK_NULL_HANDLE;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
};

} // namespace platform::gpu
