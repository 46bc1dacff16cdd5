#pragma once

// A compute pipeline: one compute shader and the resource bindings it reads and writes.
// Resources are pushed per dispatch (push descriptors), so no descriptor pools exist.

#include "platform/gpu/ResourceBinding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

class Device;
class ShaderModule;

struct ComputePipelineDescriptor {
    std::shared_ptr<ShaderModule> computeShader;
    std::string entryPoint = "main";
    std::vector<ResourceBinding> bindings;
    // Bytes of the push-constant block that `CommandBuffer::setBytes` fills; at most 128.
    std::uint32_t pushConstantLength = 0;
};

class ComputePipeline : public std::enable_shared_from_this<ComputePipeline> {
public:
    ~ComputePipeline();
    ComputePipeline(const ComputePipeline&) = delete;
    ComputePipeline& operator=(const ComputePipeline&) = delete;

    const std::vector<ResourceBinding>& bindings() const { return bindings_; }
    std::uint32_t pushConstantLength() const { return pushConstantLength_; }

    VkPipeline vulkanPipeline() const { return pipeline_; }
    VkPipelineLayout vulkanLayout() const { return layout_; }

private:
    friend class Device;
    explicit ComputePipeline(std::shared_ptr<Device> device);

    std::shared_ptr<Device> device_;
    std::vector<ResourceBinding> bindings_;
    std::uint32_t pushConstantLength_ = 0;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
};

} // namespace platform::gpu
