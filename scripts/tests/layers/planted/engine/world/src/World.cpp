// Uses the opaque handle: no Vulkan here.
#include "platform/gpu/Opaque.h"

namespace planted {

bool worldHasDevice()
{
    return opaqueDevice() != nullptr;
}

} // namespace planted
