#pragma once

// The descriptor-set and pipeline layouts shared by every kind of pipeline: one push
// descriptor set holding the pipeline's bindings, and an optional push-constant block; and
// what a descriptor of each binding kind reads.

#include "platform/gpu/ResourceBinding.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct ResourceLayout {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
};

// What a descriptor of a binding kind is and what it reads.
struct BindingKindFacts {
    VkDescriptorType descriptorType;
    bool readsBuffer;  // uniform and storage buffers
    bool readsTexture; // sampled and storage textures, textures with their sampler
    bool readsSampler; // samplers, alone or with their texture
};

BindingKindFacts factsOf(BindingKind kind);

// None for duplicate indices, a push-constant block beyond the device's limit or not a
// multiple of 4 bytes, or when Vulkan refuses.
std::optional<ResourceLayout> makeResourceLayout(VkDevice device,
                                                 const VkPhysicalDeviceLimits& limits,
                                                 std::span<const ResourceBinding> bindings,
                                                 VkShaderStageFlags stages,
                                                 std::uint32_t pushConstantLength);

} // namespace platform::gpu
