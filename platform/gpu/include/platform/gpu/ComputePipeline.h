#pragma once

// A compute pipeline: one compute shader and the resource bindings it reads and writes.
// Resources are pushed per dispatch (push descriptors), so no descriptor pools exist.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/ResourceBinding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu {

class Device;
class PipelineObjects;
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
    ~ComputePipeline();

    const std::vector<ResourceBinding>& bindings() const { return m_bindings; }
    std::uint32_t pushConstantLength() const { return m_pushConstantLength; }

    // The Vulkan objects behind the pipeline, for this layer's own sources: the type is defined
    // only there.
    const PipelineObjects& vulkan() const { return *m_objects; }

private:
    friend class Device;
    explicit ComputePipeline(std::shared_ptr<Device> device);

    std::unique_ptr<PipelineObjects> m_objects;
    std::vector<ResourceBinding> m_bindings;
    std::uint32_t m_pushConstantLength = 0;
};

} // namespace platform::gpu
