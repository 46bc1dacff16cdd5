// Reaches Vulkan through a public header of platform/gpu.
#include "platform/gpu/Leaky.h"

namespace planted {

bool sceneHasDevice()
{
    return leakyDevice() != VK_NULL_HANDLE;
}

} // namespace planted
