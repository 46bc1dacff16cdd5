#pragma once

// An immutable texture sampler.

#include "platform/gpu/CompareFunction.h"
#include "platform/gpu/DeviceObject.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::gpu {

enum class SamplerFilter {
    nearest,
    linear,
};

enum class SamplerMipFilter {
    notMipmapped, // always level 0
    nearest,
    linear,
};

enum class SamplerAddressMode {
    clampToEdge,
    repeat,
    mirrorRepeat,
};

struct SamplerDescriptor {
    SamplerFilter minFilter = SamplerFilter::nearest;
    SamplerFilter magFilter = SamplerFilter::nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::notMipmapped;
    // Above 1 asks for anisotropic filtering, capped by what the device offers.
    std::uint32_t maxAnisotropy = 1;
    SamplerAddressMode sAddressMode = SamplerAddressMode::clampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::clampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::clampToEdge;
    // Set for depth comparison sampling (`samplerShadow`).
    std::optional<CompareFunction> compareFunction;
};

class Sampler : public DeviceObject<Sampler> {
public:
    ~Sampler();

    const SamplerDescriptor& descriptor() const { return m_descriptor; }
    // The Vulkan objects behind the sampler, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class Device;
    Sampler(std::shared_ptr<Device> device, const SamplerDescriptor& descriptor);

    SamplerDescriptor m_descriptor;
    std::unique_ptr<Vulkan> m_vulkan;
};

} // namespace platform::gpu
