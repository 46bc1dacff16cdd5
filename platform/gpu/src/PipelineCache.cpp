#include "platform/gpu/PipelineCache.h"

#include "platform/gpu/Device.h"

#include <algorithm>

namespace platform::gpu {

std::shared_ptr<PipelineCache> PipelineCache::make(const std::shared_ptr<Device>& device,
                                                   std::span<const std::byte> storedData)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::shared_ptr<PipelineCache> cache(new PipelineCache(device));
    cache->m_isSeeded = acceptsStoredData(device->pipelineCacheHeader(), storedData);
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    if (cache->m_isSeeded) {
        info.initialDataSize = storedData.size();
        info.pInitialData = storedData.data();
    }
    if (vkCreatePipelineCache(device->vulkanDevice(), &info, nullptr, &cache->m_cache) !=
        VK_SUCCESS) {
        return nullptr;
    }
    return cache;
}

bool PipelineCache::acceptsStoredData(std::span<const std::byte> header,
                                      std::span<const std::byte> storedData)
{
    // A driver that keeps nothing hands out the header alone, which is still its cache.
    return !header.empty() && storedData.size() >= header.size() &&
           std::equal(header.begin(), header.end(), storedData.begin());
}

PipelineCache::~PipelineCache()
{
    if (m_cache != VK_NULL_HANDLE) {
        vkDestroyPipelineCache(m_device->vulkanDevice(), m_cache, nullptr);
    }
}

std::vector<std::byte> PipelineCache::data() const
{
    std::size_t size = 0;
    if (vkGetPipelineCacheData(m_device->vulkanDevice(), m_cache, &size, nullptr) != VK_SUCCESS) {
        return {};
    }
    std::vector<std::byte> bytes(size);
    // The cache may grow between the two calls; a partial copy is not a cache.
    if (vkGetPipelineCacheData(m_device->vulkanDevice(), m_cache, &size, bytes.data()) !=
        VK_SUCCESS) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

} // namespace platform::gpu
