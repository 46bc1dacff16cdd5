// Calls Vulkan itself.
#include <vulkan/vulkan.h>

namespace planted {

bool renderHasNoDevice()
{
    const VkDevice device = VK_NULL_HANDLE;
    return device == VK_NULL_HANDLE;
}

} // namespace planted
