#pragma once

// A device handle in Vulkan's own type: every includer reads Vulkan's header.

#include <vulkan/vulkan.h>

namespace planted {

VkDevice leakyDevice();

} // namespace planted
