/*
 * Wraps SPIR-V in a Vulkan shader module for one stage and remembers the names of that stage's
 * entry points, so hasEntryPoint answers without asking Vulkan. Device::makeShaderModule rejects
 * words without a SPIR-V header, collects the entry points, then creates the Vulkan module; the
 * ShaderModule destroys that module when it is destroyed.
 */
#include "platform/gpu/ShaderModule.h"

#include "platform/gpu/Device.h"

#include "DeviceVulkan.h"
#include "VulkanObjects.h"

#include <algorithm>

namespace platform::gpu {

namespace {

constexpr std::uint32_t spirvMagic = 0x07230203u;
constexpr std::uint32_t moduleHeaderWords = 5;

} // namespace

ShaderModule::ShaderModule(std::shared_ptr<Device> device, ShaderStage stage)
    : DeviceObject(std::move(device))
    , m_stage(stage)
    , m_vulkan(std::make_unique<Vulkan>())
{
}

ShaderModule::~ShaderModule()
{
    if (m_vulkan->module != VK_NULL_HANDLE) {
        vkDestroyShaderModule(m_device->vulkan().device, m_vulkan->module, nullptr);
    }
}

bool ShaderModule::hasEntryPoint(std::string_view name) const
{
    // An exact match on one of the names gathered for this module's stage when it was made.
    return std::find(m_entryPoints.begin(), m_entryPoints.end(), name) != m_entryPoints.end();
}

std::shared_ptr<ShaderModule> Device::makeShaderModule(std::span<const std::uint32_t> spirv,
                                                       ShaderStage stage)
{
    // More than the header's five words is required, and the first word must be the SPIR-V magic
    // number; exactly five words, or a wrong first word, gives null.
    if (spirv.size() <= moduleHeaderWords || spirv[0] != spirvMagic) {
        return nullptr;
    }
    // The module holds a shared pointer to this device, keeping it alive for the module's
    // destructor.
    std::shared_ptr<ShaderModule> module(new ShaderModule(shared_from_this(), stage));
    module->m_entryPoints = spirvEntryPoints(spirv, stage);
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // codeSize is in bytes: 300 words give 1200.
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    VkShaderModule& created = module->m_vulkan->module;
    if (vkCreateShaderModule(m_vulkan->device, &info, nullptr, &created) != VK_SUCCESS) {
        // With the handle reset to null, the module freed on this return does not try to destroy
        // it.
        created = VK_NULL_HANDLE;
        return nullptr;
    }
    return module;
}

} // namespace platform::gpu
