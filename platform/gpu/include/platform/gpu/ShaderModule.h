#pragma once

// Compiled SPIR-V of one shader stage, ready for pipeline creation.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/ShaderCompiler.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

class ShaderModule : public DeviceObject<ShaderModule> {
public:
    ~ShaderModule();

    ShaderStage stage() const { return m_stage; }
    // Whether the module declares an entry point of that name for its stage.
    bool hasEntryPoint(std::string_view name) const;
    VkShaderModule vulkanModule() const { return m_module; }

private:
    friend class Device;
    ShaderModule(std::shared_ptr<Device> device, ShaderStage stage);

    ShaderStage m_stage;
    VkShaderModule m_module = VK_NULL_HANDLE;
    std::vector<std::string> m_entryPoints;
};

} // namespace platform::gpu
