#pragma once

// The GPU device: the Vulkan instance, the system default physical device, its one queue and
// the factory of every GPU object of this layer. Reference object; every object it makes
// keeps it alive.

#include "platform/gpu/Forward.h"
#include "platform/gpu/StorageMode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct ComputePipelineDescriptor;
struct SamplerDescriptor;
struct TextureDescriptor;
enum class ShaderStage;

enum class ValidationMode {
    off,
    // The Khronos validation layer, with synchronisation checks, when it is installed.
    whenInstalled,
};

enum class ValidationSeverity {
    warning,
    error,
};

struct ValidationMessage {
    ValidationSeverity severity = ValidationSeverity::error;
    std::string text;
};

struct DeviceOptions {
    ValidationMode validation = ValidationMode::off;
    // Receives every warning and error the validation layer reports about the program's use
    // of Vulkan, on the thread that made the offending call. Without a handler the messages
    // are dropped; nothing is printed.
    std::function<void(const ValidationMessage&)> validationMessageHandler;
    // Extensions beyond the layer's own, such as the window system's surface extensions and
    // the swapchain; a missing one makes device creation fail.
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> deviceExtensions;
};

class Device : public std::enable_shared_from_this<Device> {
public:
    // The system default device: the first physical device, with Vulkan 1.3, dynamic
    // rendering, synchronisation2 and push descriptors. None when there is no such device;
    // whyUnavailable then receives the reason.
    static std::shared_ptr<Device> makeSystemDefault(const DeviceOptions& options = {},
                                                     std::string* whyUnavailable = nullptr);

    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }
    bool isValidationEnabled() const { return validationEnabled_; }
    // The largest sampler anisotropy; 1 when anisotropic filtering is not supported.
    float maxSamplerAnisotropy() const { return maxSamplerAnisotropy_; }
    // Whether a depth bias may be clamped (otherwise the clamp of a render pass is ignored).
    bool isDepthBiasClampSupported() const { return depthBiasClampEnabled_; }

    std::shared_ptr<CommandQueue> makeCommandQueue();
    // A zero length, or memory that cannot be had, gives none.
    std::shared_ptr<Buffer> makeBuffer(std::uint64_t length, StorageMode storageMode);
    // A shared buffer holding a copy of bytes.
    std::shared_ptr<Buffer> makeBuffer(std::span<const std::byte> bytes);
    // None when the format, size or usage is not supported.
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor);
    std::shared_ptr<Sampler> makeSampler(const SamplerDescriptor& descriptor);
    std::shared_ptr<ShaderModule> makeShaderModule(std::span<const std::uint32_t> spirv,
                                                   ShaderStage stage);
    std::shared_ptr<ComputePipeline>
    makeComputePipeline(const ComputePipelineDescriptor& descriptor);

    void waitUntilIdle();

    // The raw handles, for the layers that build on this one (swapchain, graphics pipelines).
    VkInstance vulkanInstance() const { return instance_; }
    VkPhysicalDevice vulkanPhysicalDevice() const { return physicalDevice_; }
    VkDevice vulkanDevice() const { return device_; }
    std::uint32_t queueFamilyIndex() const { return queueFamilyIndex_; }
    const VkPhysicalDeviceLimits& limits() const { return limits_; }

private:
    friend class Buffer;
    friend class CommandBuffer;
    friend class CommandQueue;
    friend class Swapchain; // presents on the one queue
    friend class Texture;
    struct MessageSink;

    Device();
    bool createInstance(const DeviceOptions& options, std::string& whyUnavailable);
    bool createDevice(const DeviceOptions& options, std::string& whyUnavailable);

    std::optional<std::uint32_t> memoryTypeIndex(std::uint32_t allowedTypes,
                                                 VkMemoryPropertyFlags required) const;
    // Memory with the required properties for a buffer or an image, bound to it; none (and
    // nothing left allocated) when no memory type fits or Vulkan refuses.
    VkDeviceMemory bindMemory(std::variant<VkBuffer, VkImage> resource,
                              VkMemoryPropertyFlags required);
    // The one queue may be used from several threads; every submission goes through here.
    VkResult submit(const VkSubmitInfo2& submitInfo, VkFence fence);

    std::unique_ptr<MessageSink> messageSink_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::mutex queueMutex_;
    std::uint32_t queueFamilyIndex_ = 0;
    VkPhysicalDeviceLimits limits_{};
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    std::string name_;
    bool validationEnabled_ = false;
    bool anisotropyEnabled_ = false;
    bool depthBiasClampEnabled_ = false;
    float maxSamplerAnisotropy_ = 1;
    std::uint64_t maxAllocationSize_ = 0;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet_ = nullptr;
};

} // namespace platform::gpu
