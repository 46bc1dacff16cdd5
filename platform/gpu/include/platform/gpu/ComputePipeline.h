#pragma once

// A compute pipeline: one compute shader and the resource bindings it reads and writes.
// Resources are pushed per dispatch (push descriptors), so no descriptor pools exist.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/PipelineObjects.h"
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

class ComputePipeline : public DeviceObject<ComputePipeline> {
public:
    const std::vector<ResourceBinding>& bindings() const { return m_objects.bindings(); }
    std::uint32_t pushConstantLength() const { return m_pushConstantLength; }

    VkPipeline vulkanPipeline() const { return m_objects.pipeline(); }
    VkPipelineLayout vulkanLayout() const { return m_objects.layout(); }

private:
    friend class Device;
    using DeviceObject::DeviceObject;

    PipelineObjects m_objects;
    std::uint32_t m_pushConstantLength = 0;
};

} // namespace platform::gpu
