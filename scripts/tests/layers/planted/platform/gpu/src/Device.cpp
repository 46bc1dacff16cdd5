/*
 * Defines both handles: leakyDevice always returns null, and opaqueDevice always returns one
 * static wrapper.
 */
#include "platform/gpu/Leaky.h"
#include "platform/gpu/Opaque.h"

#include <vulkan/vulkan.h>

namespace planted {

struct OpaqueDevice {
    VkDevice device = VK_NULL_HANDLE;
};

VkDevice leakyDevice()
{
    return VK_NULL_HANDLE;
}

OpaqueDevice* opaqueDevice()
{
    static OpaqueDevice device;
    return &device;
}

} // namespace planted
