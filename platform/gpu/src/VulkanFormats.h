#pragma once

// Translations from this layer's enumerations to Vulkan's (and the shader compiler's).

#include "platform/gpu/CompareFunction.h"
#include "platform/gpu/PixelFormat.h"

#include <cstddef>
#include <utility>
#include <vulkan/vulkan.h>

namespace platform::gpu {

// A translation table, called like a function: each of this layer's values beside its
// counterpart, and the counterpart of a value the table lacks.
template <class From, class To, std::size_t count> struct Translation {
    std::pair<From, To> entries[count];
    To fallback;

    constexpr To operator()(From value) const
    {
        for (const auto& [from, to] : entries) {
            if (from == value) {
                return to;
            }
        }
        return fallback;
    }
};

VkFormat vulkanFormat(PixelFormat format);
VkImageAspectFlags vulkanAspect(PixelFormat format);
VkCompareOp vulkanCompareOperation(CompareFunction function);

} // namespace platform::gpu
