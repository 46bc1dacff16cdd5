#pragma once

// The GPU device a stage draws with: the system default device, able to present to the
// windows of the window system when one is running in this process.

#include "platform/gpu/Device.h"

#include <memory>

namespace StageDevice {

// The surface extensions of the window system once a window has been made (none before), and
// the swapchain extension with them.
platform::gpu::DeviceOptions windowSystemDeviceOptions();

// The system default device with the window system's options; none without a device.
std::shared_ptr<platform::gpu::Device> makeSystemDefault();

} // namespace StageDevice
