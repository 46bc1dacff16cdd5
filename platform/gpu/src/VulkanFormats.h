#pragma once

// Translations from this layer's enumerations to Vulkan's.

#include "platform/gpu/CompareFunction.h"
#include "platform/gpu/PixelFormat.h"

#include <vulkan/vulkan.h>

namespace platform::gpu {

VkFormat vulkanFormat(PixelFormat format);
VkImageAspectFlags vulkanAspect(PixelFormat format);
VkCompareOp vulkanCompareOperation(CompareFunction function);

} // namespace platform::gpu
