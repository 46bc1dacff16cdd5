/*
 * Makes a depth-stencil state that only holds its descriptor; the device is checked for null but
 * never used.
 */
#include "platform/gpu/DepthStencilState.h"

namespace platform::gpu {

std::shared_ptr<DepthStencilState> DepthStencilState::make(const std::shared_ptr<Device>& device,
                                                           const DepthStencilDescriptor& descriptor)
{
    if (device == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<DepthStencilState>(new DepthStencilState(descriptor));
}

} // namespace platform::gpu
