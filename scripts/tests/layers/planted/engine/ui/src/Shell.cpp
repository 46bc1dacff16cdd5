// Compiled in a unity batch; reaches Vulkan through platform/window's header, which hands on
// platform/gpu's.
#include "platform/window/Window.h"

namespace planted {

bool shellHasDevice()
{
    return windowDevice() != VK_NULL_HANDLE;
}

} // namespace planted
