#pragma once

// How a draw tests and writes depth: a comparison and whether passing fragments write their
// depth. Immutable; set on a render command encoder before the draws it applies to.

#include "platform/gpu/CompareFunction.h"

#include <memory>

namespace platform::gpu {

class Device;

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::always;
    bool isDepthWriteEnabled = false;
};

class DepthStencilState {
public:
    // None without a device.
    static std::shared_ptr<DepthStencilState> make(const std::shared_ptr<Device>& device,
                                                   const DepthStencilDescriptor& descriptor);

    const DepthStencilDescriptor& descriptor() const { return m_descriptor; }

private:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor)
        : m_descriptor(descriptor)
    {
    }

    DepthStencilDescriptor m_descriptor;
};

} // namespace platform::gpu
