#pragma once

// Compiled SPIR-V of one shader stage, ready for pipeline creation.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/ShaderCompiler.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

class ShaderModule : public DeviceObject<ShaderModule> {
public:
    ~ShaderModule();

    ShaderStage stage() const { return m_stage; }
    // Whether the module declares an entry point of that name for its stage.
    bool hasEntryPoint(std::string_view name) const;
    // The Vulkan objects behind the module, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class Device;
    ShaderModule(std::shared_ptr<Device> device, ShaderStage stage);

    ShaderStage m_stage;
    std::unique_ptr<Vulkan> m_vulkan;
    std::vector<std::string> m_entryPoints;
};

} // namespace platform::gpu
