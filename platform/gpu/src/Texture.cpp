/*
 * Creates a two-dimensional Vulkan image for a TextureDescriptor, binds device-local memory to it,
 * and makes one image view per mip level and then one view of the whole texture. The constructor
 * first asks the physical device whether the format, usage and sizes are supported, and it returns
 * early at the first failure with the remaining handles still null. The destructor releases only
 * the handles that were actually created, so a half-built texture tears down cleanly. The
 * whole-texture view is made last, so a null view means the texture is incomplete. The width and
 * height accessors give each level's size.
 */
#include "platform/gpu/Texture.h"

#include "platform/gpu/Device.h"

#include "DeviceVulkan.h"
#include "VulkanFormats.h"
#include "VulkanObjects.h"

#include <algorithm>
#include <bit>

namespace platform::gpu {

// Returns the number of levels in a chain that halves down to 1x1, which is the bit width of the
// longer side. For example, 20x12 gives bit_width(20) = 5, for levels of 20, 10, 5, 2 and 1. Zero
// sides are clamped to 1, which gives one level.
std::uint32_t TextureDescriptor::fullMipmapLevelCount(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t largest = std::max({width, height, 1u});
    return static_cast<std::uint32_t>(std::bit_width(largest));
}

namespace {

// Both the support query and vkCreateImage use this, so the usage that is checked is the usage
// that is created. The transfer bits are set for every texture. A render target becomes a
// depth-stencil or color attachment depending on its format.
VkImageUsageFlags vulkanUsage(const TextureDescriptor& descriptor)
{
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (contains(descriptor.usage, TextureUsage::shaderRead)) {
        usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    }
    if (contains(descriptor.usage, TextureUsage::shaderWrite)) {
        usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if (contains(descriptor.usage, TextureUsage::renderTarget)) {
        usage |= isDepthFormat(descriptor.pixelFormat) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                                       : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    return usage;
}

// Fails if the query itself fails, or if the width, height, array length or level count exceeds
// the device's limits for this format, optimal tiling and usage.
bool isSupported(VkPhysicalDevice physicalDevice, const TextureDescriptor& descriptor)
{
    VkImageFormatProperties properties{};
    const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
        physicalDevice, vulkanFormat(descriptor.pixelFormat), VK_IMAGE_TYPE_2D,
        VK_IMAGE_TILING_OPTIMAL, vulkanUsage(descriptor), 0, &properties);
    return result == VK_SUCCESS && descriptor.width <= properties.maxExtent.width &&
           descriptor.height <= properties.maxExtent.height &&
           descriptor.arrayLength <= properties.maxArrayLayers &&
           descriptor.mipmapLevelCount <= properties.maxMipLevels;
}

} // namespace

Texture::Texture(std::shared_ptr<Device> device, const TextureDescriptor& descriptor)
    : DeviceObject(std::move(device))
    , m_descriptor(descriptor)
    , m_vulkan(std::make_unique<Vulkan>())
{
    // An unsupported descriptor leaves every handle null rather than failing construction.
    if (!isSupported(m_device->vulkan().physicalDevice, descriptor)) {
        return;
    }
    const VkDevice vulkanDevice = m_device->vulkan().device;
    Vulkan& vulkan = *m_vulkan;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = platform::gpu::vulkanFormat(descriptor.pixelFormat);
    info.extent = {descriptor.width, descriptor.height, 1};
    info.mipLevels = descriptor.mipmapLevelCount;
    info.arrayLayers = descriptor.arrayLength;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = vulkanUsage(descriptor);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Resets the handle on failure so the destructor never destroys a handle that was not created.
    if (vkCreateImage(vulkanDevice, &info, nullptr, &vulkan.image) != VK_SUCCESS) {
        vulkan.image = VK_NULL_HANDLE;
        return;
    }

    vulkan.memory =
        m_device->vulkan().bindMemory(vulkan.image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // A null result means no memory was bound. Returning here leaves the image for the destructor
    // to destroy.
    if (vulkan.memory == VK_NULL_HANDLE) {
        return;
    }

    // Each view covers every array slice. Its aspect comes from the pixel format, and it is null
    // when creation fails.
    const auto makeView = [&](std::uint32_t firstLevel, std::uint32_t levelCount) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = vulkan.image;
        viewInfo.viewType = descriptor.textureType == TextureType::type2DArray
                                ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                : VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = info.format;
        viewInfo.subresourceRange = {vulkanAspect(descriptor.pixelFormat), firstLevel, levelCount,
                                     0, descriptor.arrayLength};
        VkImageView view = VK_NULL_HANDLE;
        if (vkCreateImageView(vulkanDevice, &viewInfo, nullptr, &view) != VK_SUCCESS) {
            return VkImageView{VK_NULL_HANDLE};
        }
        return view;
    };
    // Each level gets its own single-level view. The first failure stops the loop, which leaves
    // the whole-texture view null.
    for (std::uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level) {
        const VkImageView view = makeView(level, 1);
        if (view == VK_NULL_HANDLE) {
            return;
        }
        vulkan.levelViews.push_back(view);
    }
    // The whole-texture view is made last: it marks a complete texture.
    vulkan.view = makeView(0, descriptor.mipmapLevelCount);
}

// Views are destroyed before the image they reference, and the image before the memory bound to
// it.
Texture::~Texture()
{
    const VkDevice vulkanDevice = m_device->vulkan().device;
    const Vulkan& vulkan = *m_vulkan;
    if (vulkan.view != VK_NULL_HANDLE) {
        vkDestroyImageView(vulkanDevice, vulkan.view, nullptr);
    }
    for (const VkImageView view : vulkan.levelViews) {
        vkDestroyImageView(vulkanDevice, view, nullptr);
    }
    if (vulkan.image != VK_NULL_HANDLE) {
        vkDestroyImage(vulkanDevice, vulkan.image, nullptr);
    }
    if (vulkan.memory != VK_NULL_HANDLE) {
        vkFreeMemory(vulkanDevice, vulkan.memory, nullptr);
    }
}

std::uint32_t Texture::width(std::uint32_t mipmapLevel) const
{
    // Halves the width once per level, never going below 1. Clamping the shift to 31 avoids
    // shifting a 32-bit value by 32 or more. For example, width 20 at level 1 is 10, and at level
    // 5 it is 0, which is raised to 1.
    return std::max(1u, m_descriptor.width >> std::min(mipmapLevel, 31u));
}

std::uint32_t Texture::height(std::uint32_t mipmapLevel) const
{
    return std::max(1u, m_descriptor.height >> std::min(mipmapLevel, 31u));
}

} // namespace platform::gpu
