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
    const std::vector<ResourceBinding>& bindings() const { return objects_.bindings(); }
    std::uint32_t pushConstantLength() const { return pushConstantLength_; }

    VkPipeline vulkanPipeline() const { return objects_.pipeline(); }
    VkPipelineLayout vulkanLayout() const { return objects_.layout(); }

private:
    friend class Device;
    using DeviceObject::DeviceObject;

    PipelineObjects objects_;
    std::uint32_t pushConstantLength_ = 0;
};

} // namespace platform::gpu
