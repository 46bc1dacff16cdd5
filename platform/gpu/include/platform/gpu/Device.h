#pragma once

// The GPU device: the Vulkan instance, the system default physical device, its one queue and
// the factory of every GPU object of this layer. Reference object; every object it makes
// keeps it alive.

#include "platform/gpu/Forward.h"
#include "platform/gpu/StorageMode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

// The device's limits that the layers above lay their buffers out by.
struct DeviceLimits {
    // A uniform buffer is bound at a multiple of this offset.
    std::uint64_t minUniformBufferOffsetAlignment = 1;
};

// What the header of a pipeline cache names of the device that made it.
struct PipelineCacheOrigin {
    std::uint32_t vendorID = 0;
    std::uint32_t deviceID = 0;
    std::array<std::uint8_t, 16> pipelineCacheUUID{};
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

    const std::string& name() const { return m_name; }
    bool isValidationEnabled() const { return m_validationEnabled; }
    // The largest sampler anisotropy; 1 when anisotropic filtering is not supported.
    float maxSamplerAnisotropy() const { return m_maxSamplerAnisotropy; }
    // Whether a depth bias may be clamped (otherwise the clamp of a render pass is ignored).
    bool isDepthBiasClampSupported() const { return m_depthBiasClampEnabled; }
    // Bytes that differ between devices, drivers and driver builds: the vendor, device and
    // driver numbers, the API version, the pipeline cache UUID and the name. A result the
    // device computed or compiled is keyed by them when it is stored.
    const std::vector<std::byte>& identity() const { return m_identity; }
    // The header a pipeline cache of this device starts with (Vulkan's version one header).
    const std::vector<std::byte>& pipelineCacheHeader() const { return m_pipelineCacheHeader; }
    // The version one header of a pipeline cache of a device of that origin: its length, the
    // header version, the vendor and device numbers and the pipeline cache UUID.
    static std::vector<std::byte> pipelineCacheHeaderOf(const PipelineCacheOrigin& origin);
    const DeviceLimits& limits() const { return m_limits; }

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

    // The Vulkan objects behind the device, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    Vulkan& vulkan() { return *m_vulkan; }
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    struct MessageSink;

    Device();
    bool createInstance(const DeviceOptions& options, std::string& whyUnavailable);
    bool createDevice(const DeviceOptions& options, std::string& whyUnavailable);
    void recordIdentity(const PipelineCacheOrigin& origin, std::uint32_t driverVersion,
                        std::uint32_t apiVersion);

    std::unique_ptr<MessageSink> m_messageSink;
    std::unique_ptr<Vulkan> m_vulkan;
    DeviceLimits m_limits;
    std::string m_name;
    std::vector<std::byte> m_identity;
    std::vector<std::byte> m_pipelineCacheHeader;
    bool m_validationEnabled = false;
    bool m_anisotropyEnabled = false;
    bool m_depthBiasClampEnabled = false;
    float m_maxSamplerAnisotropy = 1;
};

} // namespace platform::gpu
