#pragma once

// The base of every object a device makes: shared, never copied, and keeping its device alive
// for as long as it lives, so that its Vulkan handles are destroyed before the device.

#include <memory>

namespace platform::gpu {

class Device;

template <class Object> class DeviceObject : public std::enable_shared_from_this<Object> {
public:
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;

    const std::shared_ptr<Device>& device() const { return m_device; }

protected:
    explicit DeviceObject(std::shared_ptr<Device> device)
        : m_device(std::move(device))
    {
    }
    ~DeviceObject() = default;

    std::shared_ptr<Device> m_device;
};

} // namespace platform::gpu
