#pragma once

// The same handle behind a type of this module's own: Vulkan stays in its sources.

namespace planted {

struct OpaqueDevice;
OpaqueDevice* opaqueDevice();

} // namespace planted
