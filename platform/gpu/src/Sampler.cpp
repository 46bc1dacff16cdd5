/*
 * Builds a Vulkan sampler from a SamplerDescriptor when a Sampler is constructed, and destroys it
 * along with the object. Filters, mip selection and address modes are mapped onto their Vulkan
 * values, anisotropy is limited to what the device supports, and an optional comparison function
 * turns on depth comparison. A failed creation does not throw: the Sampler keeps a null handle,
 * which the destructor skips.
 */
#include "platform/gpu/Sampler.h"

#include "platform/gpu/Device.h"

#include "DeviceVulkan.h"
#include "VulkanFormats.h"
#include "VulkanObjects.h"

#include <algorithm>

namespace platform::gpu {

namespace {

constexpr Translation<SamplerAddressMode, VkSamplerAddressMode, 3> vulkanAddressMode{
    {{SamplerAddressMode::clampToEdge, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
     {SamplerAddressMode::repeat, VK_SAMPLER_ADDRESS_MODE_REPEAT},
     {SamplerAddressMode::mirrorRepeat, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT}},
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE};

// Any filter other than linear becomes nearest.
VkFilter vulkanFilter(SamplerFilter filter)
{
    return filter == SamplerFilter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

} // namespace

Sampler::Sampler(std::shared_ptr<Device> device, const SamplerDescriptor& descriptor)
    : DeviceObject(std::move(device))
    , m_descriptor(descriptor)
    , m_vulkan(std::make_unique<Vulkan>())
{
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = vulkanFilter(descriptor.magFilter);
    info.minFilter = vulkanFilter(descriptor.minFilter);
    // Linear mip filtering blends levels; every other mip filter, notMipmapped included, picks the
    // nearest level.
    info.mipmapMode = descriptor.mipFilter == SamplerMipFilter::linear
                          ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                          : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // The descriptor's s, t and r address modes map to Vulkan's U, V and W axes.
    info.addressModeU = vulkanAddressMode(descriptor.sAddressMode);
    info.addressModeV = vulkanAddressMode(descriptor.tAddressMode);
    info.addressModeW = vulkanAddressMode(descriptor.rAddressMode);
    // The requested anisotropy is capped by the device: asking for 16 on a device allowing 8 gives
    // 8 and turns anisotropy on, while asking for 1 leaves it off.
    const float anisotropy =
        std::min(static_cast<float>(descriptor.maxAnisotropy), m_device->maxSamplerAnisotropy());
    info.anisotropyEnable = anisotropy > 1.0f ? VK_TRUE : VK_FALSE;
    // A requested anisotropy of 0 still gives a maxAnisotropy of 1, the smallest value Vulkan
    // takes.
    info.maxAnisotropy = std::max(anisotropy, 1.0f);
    info.compareEnable = descriptor.compareFunction ? VK_TRUE : VK_FALSE;
    // Without a comparison function, compareOp still needs a valid value even though comparison is
    // disabled.
    info.compareOp = descriptor.compareFunction
                         ? vulkanCompareOperation(*descriptor.compareFunction)
                         : VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    // A non-mipmapped sampler stays on the first level: nearest mip selection within a
    // quarter of it.
    info.maxLod =
        descriptor.mipFilter == SamplerMipFilter::notMipmapped ? 0.25f : VK_LOD_CLAMP_NONE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    VkSampler& sampler = m_vulkan->sampler;
    if (vkCreateSampler(m_device->vulkan().device, &info, nullptr, &sampler) != VK_SUCCESS) {
        // A null handle marks the failure so the destructor does not pass a bad handle to Vulkan.
        sampler = VK_NULL_HANDLE;
    }
}

Sampler::~Sampler()
{
    if (m_vulkan->sampler != VK_NULL_HANDLE) {
        vkDestroySampler(m_device->vulkan().device, m_vulkan->sampler, nullptr);
    }
}

} // namespace platform::gpu
