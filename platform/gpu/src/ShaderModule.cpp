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
    , stage_(stage)
{
}

ShaderModule::~ShaderModule()
{
    if (module_ != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device_->vulkanDevice(), module_, nullptr);
    }
}

bool ShaderModule::hasEntryPoint(std::string_view name) const
{
    return std::find(entryPoints_.begin(), entryPoints_.end(), name) != entryPoints_.end();
}

std::shared_ptr<ShaderModule> Device::makeShaderModule(std::span<const std::uint32_t> spirv,
                                                       ShaderStage stage)
{
    if (spirv.size() <= spirvHeaderWords || spirv[0] != spirvMagic) {
        return nullptr;
    }
    std::shared_ptr<ShaderModule> module(new ShaderModule(shared_from_this(), stage));
    module->entryPoints_ = entryPointNames(spirv, stage);
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    if (vkCreateShaderModule(device_, &info, nullptr, &module->module_) != VK_SUCCESS) {
        module->module_ = VK_NULL_HANDLE;
        return nullptr;
    }
    return module;
}

} // namespace platform::gpu
