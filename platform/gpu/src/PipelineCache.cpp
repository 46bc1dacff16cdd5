/*
 * Wraps a Vulkan pipeline cache. It seeds the cache from stored bytes only when they begin with
 * the device's pipeline cache header, and it reads the cache's current contents back out.
 * m_isSeeded records whether the stored bytes were passed to Vulkan.
 */
#include "platform/gpu/PipelineCache.h"

#include "platform/gpu/Device.h"

#include "DeviceVulkan.h"
#include "VulkanObjects.h"

#include <algorithm>

namespace platform::gpu {

PipelineCache::PipelineCache(std::shared_ptr<Device> device)
    : DeviceObject(std::move(device))
    , m_vulkan(std::make_unique<Vulkan>())
{
}

std::shared_ptr<PipelineCache> PipelineCache::make(const std::shared_ptr<Device>& device,
                                                   std::span<const std::byte> storedData)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::shared_ptr<PipelineCache> cache(new PipelineCache(device));
    // Data that fails the check still gives a working, empty cache rather than no cache.
    cache->m_isSeeded = acceptsStoredData(device->pipelineCacheHeader(), storedData);
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    if (cache->m_isSeeded) {
        info.initialDataSize = storedData.size();
        info.pInitialData = storedData.data();
    }
    if (vkCreatePipelineCache(device->vulkan().device, &info, nullptr, &cache->m_vulkan->cache) !=
        VK_SUCCESS) {
        return nullptr;
    }
    return cache;
}

// An empty header accepts nothing. Data shorter than the header is rejected before std::equal
// could read past its end.
bool PipelineCache::acceptsStoredData(std::span<const std::byte> header,
                                      std::span<const std::byte> storedData)
{
    // A driver that keeps nothing hands out the header alone, which is still its cache.
    return !header.empty() && storedData.size() >= header.size() &&
           std::equal(header.begin(), header.end(), storedData.begin());
}

PipelineCache::~PipelineCache()
{
    // The handle is null when vkCreatePipelineCache failed in make, whose dropped cache still runs
    // this destructor.
    if (m_vulkan->cache != VK_NULL_HANDLE) {
        vkDestroyPipelineCache(m_device->vulkan().device, m_vulkan->cache, nullptr);
    }
}

std::vector<std::byte> PipelineCache::data() const
{
    const VkDevice device = m_device->vulkan().device;
    std::size_t size = 0;
    // The first call only reports the size.
    if (vkGetPipelineCacheData(device, m_vulkan->cache, &size, nullptr) != VK_SUCCESS) {
        return {};
    }
    std::vector<std::byte> bytes(size);
    // The cache may grow between the two calls; a partial copy is not a cache.
    if (vkGetPipelineCacheData(device, m_vulkan->cache, &size, bytes.data()) != VK_SUCCESS) {
        return {};
    }
    // Trims the vector to the byte count the second call wrote.
    bytes.resize(size);
    return bytes;
}

} // namespace platform::gpu
