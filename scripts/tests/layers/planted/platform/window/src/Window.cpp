/*
 * Hands on platform/gpu's leaky handle, so Vulkan's type passes through both headers.
 */
#include "platform/window/Window.h"

namespace planted {

VkDevice windowDevice()
{
    return leakyDevice();
}

} // namespace planted
