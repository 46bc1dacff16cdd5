#pragma once

// A header of a second platform module that hands on the first one's Vulkan.

#include "platform/gpu/Leaky.h"

namespace planted {

VkDevice windowDevice();

} // namespace planted
