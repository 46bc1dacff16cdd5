#include "platform/gpu/ShaderModule.h"

#include "platform/gpu/Device.h"

#include "VulkanFormats.h"

#include <algorithm>

namespace platform::gpu {

namespace {

constexpr std::uint32_t spirvMagic = 0x07230203u;
constexpr std::uint32_t spirvHeaderWords = 5;
constexpr std::uint32_t entryPointOpcode = 15;

// SPIR-V's execution models of the stages.
constexpr Translation<ShaderStage, std::uint32_t, 3> executionModel{
    {{ShaderStage::vertex, 0}, {ShaderStage::fragment, 4}, {ShaderStage::compute, 5}}, 5};

// The names of the module's entry points for the stage; a malformed instruction stream ends
// the scan.
std::vector<std::string> entryPointNames(std::span<const std::uint32_t> words, ShaderStage stage)
{
    std::vector<std::string> names;
    std::size_t position = spirvHeaderWords;
    while (position < words.size()) {
        const std::uint32_t wordCount = words[position] >> 16;
        const std::uint32_t opcode = words[position] & 0xffffu;
        if (wordCount == 0 || wordCount > words.size() - position) {
            break;
        }
        if (opcode == entryPointOpcode && wordCount >= 4 &&
            words[position + 1] == executionModel(stage)) {
            std::string name;
            for (std::size_t word = position + 3; word < position + wordCount; ++word) {
                bool terminated = false;
                for (int byte = 0; byte < 4; ++byte) {
                    const char character = static_cast<char>((words[word] >> (8 * byte)) & 0xffu);
                    if (character == '\0') {
                        terminated = true;
                        break;
                    }
                    name.push_back(character);
                }
                if (terminated) {
                    break;
                }
            }
            names.push_back(std::move(name));
        }
        position += wordCount;
    }
    return names;
}

} // namespace

ShaderModule::ShaderModule(std::shared_ptr<Device> device, ShaderStage stage)
    : DeviceObject(std::move(device))
    , m_stage(stage)
{
}

ShaderModule::~ShaderModule()
{
    if (m_module != VK_NULL_HANDLE) {
        vkDestroyShaderModule(m_device->vulkanDevice(), m_module, nullptr);
    }
}

bool ShaderModule::hasEntryPoint(std::string_view name) const
{
    return std::find(m_entryPoints.begin(), m_entryPoints.end(), name) != m_entryPoints.end();
}

std::shared_ptr<ShaderModule> Device::makeShaderModule(std::span<const std::uint32_t> spirv,
                                                       ShaderStage stage)
{
    if (spirv.size() <= spirvHeaderWords || spirv[0] != spirvMagic) {
        return nullptr;
    }
    std::shared_ptr<ShaderModule> module(new ShaderModule(shared_from_this(), stage));
    module->m_entryPoints = entryPointNames(spirv, stage);
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    if (vkCreateShaderModule(m_device, &info, nullptr, &module->m_module) != VK_SUCCESS) {
        module->m_module = VK_NULL_HANDLE;
        return nullptr;
    }
    return module;
}

} // namespace platform::gpu
