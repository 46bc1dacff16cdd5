#pragma once

// A pipeline cache: what the driver compiled for the pipelines made with it, so that making the
// same pipelines again, later in the run or from its stored data in a later run, skips the
// driver's compilation. Pipelines may be made with one cache from one thread at a time.

#include "platform/gpu/DeviceObject.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace platform::gpu {

class PipelineCache : public DeviceObject<PipelineCache> {
public:
    // Seeded with storedData when it starts with this device's pipeline cache header; data of
    // another device or driver, or no cache at all, is dropped and an empty cache made. Stored
    // data is handed to the driver as it is: a caller that reads it from a file verifies it
    // first. None without a device or when Vulkan refuses.
    static std::shared_ptr<PipelineCache> make(const std::shared_ptr<Device>& device,
                                               std::span<const std::byte> storedData);
    // Whether stored data may seed a cache of the device whose pipeline cache header is given:
    // it must begin with exactly that header, which names the header's version, the vendor, the
    // device and the driver's cache UUID. Data of any other driver or device, or shorter than a
    // header, may not.
    static bool acceptsStoredData(std::span<const std::byte> header,
                                  std::span<const std::byte> storedData);
    ~PipelineCache();

    // Whether the stored data was taken.
    bool isSeeded() const { return m_isSeeded; }
    // What the cache holds now, to be stored; empty when it cannot be had.
    std::vector<std::byte> data() const;

    // The Vulkan objects behind the cache, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    explicit PipelineCache(std::shared_ptr<Device> device);

    std::unique_ptr<Vulkan> m_vulkan;
    bool m_isSeeded = false;
};

} // namespace platform::gpu
