/*
 * Presents rendering to a window surface through a Vulkan swapchain. A Swapchain owns its surface
 * and the current build of the swapchain's images, semaphores and views, and rebuilds it when the
 * drawable size changes or Vulkan reports the swapchain out of date or suboptimal. nextDrawable
 * acquires an image, signalling a semaphore taken from a shared pool, and wraps both in a Drawable
 * that keeps its build alive. present records a barrier to the present layout, adds the
 * acquisition wait and the image's rendered signal to the command buffer's submission, and
 * registers a handler that presents the image. Old builds and the whole swapchain are torn down
 * only after waiting for the device to go idle.
 */
#include "platform/gpu/Swapchain.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/internal/WindowSurface.h"

#include "Barriers.h"
#include "CommandBufferVulkan.h"
#include "DeviceVulkan.h"
#include "DrawableVulkan.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace platform::gpu {

// One build of the swapchain: its images and views and a semaphore per image that the
// presentation of that image waits for. Kept alive by every drawable taken from it.
struct Drawable::Images {
    // Held so the destructor still has a device to destroy objects with, whoever releases the
    // build last.
    std::shared_ptr<Device> device;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkSemaphore> renderedSemaphores;
    // Set by rebuild from the surface's supported usages; Drawable::canBeCopied reports it.
    bool imagesCanBeCopied = false;

    // Semaphores and views go first; the images themselves belong to the swapchain and go with it.
    ~Images()
    {
        const VkDevice vulkanDevice = device->vulkan().device;
        for (const VkSemaphore semaphore : renderedSemaphores) {
            vkDestroySemaphore(vulkanDevice, semaphore, nullptr);
        }
        for (const VkImageView view : views) {
            vkDestroyImageView(vulkanDevice, view, nullptr);
        }
        if (swapchain != VK_NULL_HANDLE) {
            vkDestroySwapchainKHR(vulkanDevice, swapchain, nullptr);
        }
    }
};

// Recycled acquisition semaphores, shared by the swapchain and every drawable it hands out; the
// mutex guards the free list against concurrent take and give calls.
struct Drawable::SemaphorePool {
    std::shared_ptr<Device> device;
    std::mutex mutex;
    std::vector<VkSemaphore> free;

    ~SemaphorePool()
    {
        for (const VkSemaphore semaphore : free) {
            vkDestroySemaphore(device->vulkan().device, semaphore, nullptr);
        }
    }

    // The lock is dropped before a new semaphore is made, so creation never holds the mutex; a
    // failed creation returns null.
    VkSemaphore take()
    {
        {
            const std::lock_guard lock(mutex);
            if (!free.empty()) {
                const VkSemaphore semaphore = free.back();
                free.pop_back();
                return semaphore;
            }
        }
        return makeSemaphore(*device);
    }

    void give(VkSemaphore semaphore)
    {
        const std::lock_guard lock(mutex);
        free.push_back(semaphore);
    }

    // Static so rebuild can also make the per-image rendered semaphores, which never enter the
    // pool.
    static VkSemaphore makeSemaphore(const Device& device)
    {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device.vulkan().device, &info, nullptr, &semaphore) != VK_SUCCESS) {
            return VK_NULL_HANDLE;
        }
        return semaphore;
    }
};

// The window system surface the swapchain presents to, owned by it.
struct Swapchain::Surface {
    // Kept for its instance, which the destructor needs to destroy the surface.
    std::shared_ptr<Device> device;
    VkSurfaceKHR surface = VK_NULL_HANDLE;

    ~Surface()
    {
        if (surface != VK_NULL_HANDLE) {
            vkDestroySurfaceKHR(device->vulkan().instance, surface, nullptr);
        }
    }
};

Drawable::Drawable(std::uint32_t width, std::uint32_t height, std::unique_ptr<Vulkan> vulkan)
    : m_width(width)
    , m_height(height)
    , m_vulkan(std::move(vulkan))
{
}

bool Drawable::canBeCopied() const
{
    return m_vulkan->images->imagesCanBeCopied;
}

Drawable::~Drawable()
{
    const Vulkan& vulkan = *m_vulkan;
    // A null semaphore means nothing was acquired for this drawable, so there is nothing to
    // release.
    if (vulkan.acquiredSemaphore == VK_NULL_HANDLE) {
        return;
    }
    // A semaphore whose wait was never submitted stays signalled: it cannot be reused.
    if (vulkan.acquisitionWaitSubmitted) {
        vulkan.semaphorePool->give(vulkan.acquiredSemaphore);
    } else {
        vkDestroySemaphore(vulkan.images->device->vulkan().device, vulkan.acquiredSemaphore,
                           nullptr);
    }
}

Swapchain::Swapchain(std::shared_ptr<Device> device, std::unique_ptr<Surface> surface)
    : m_device(std::move(device))
    , m_surface(std::move(surface))
    , m_semaphorePool(std::make_shared<Drawable::SemaphorePool>())
{
    // The pool gets its device after construction; it is shared with drawables, so it may outlive
    // this swapchain.
    m_semaphorePool->device = m_device;
}

Swapchain::~Swapchain()
{
    // Presentations signal nothing the program can wait for: only an idle device shows that
    // they no longer use the images and semaphores.
    m_device->waitUntilIdle();
    // The build, and with it the swapchain, goes before the surface the swapchain was made for.
    m_images.reset();
    m_surface.reset();
}

VkInstance WindowSurface::instanceOf(const Device& device)
{
    return device.vulkan().instance;
}

std::shared_ptr<Swapchain> WindowSurface::makeSwapchain(std::shared_ptr<Device> device,
                                                        VkSurfaceKHR surface, std::uint32_t width,
                                                        std::uint32_t height)
{
    // A null device or surface gives null without taking ownership of the surface.
    if (device == nullptr || surface == VK_NULL_HANDLE) {
        return nullptr;
    }
    // Wrapping the surface first means each failure below destroys it along with the half-made
    // swapchain.
    std::unique_ptr<Swapchain::Surface> owned(new Swapchain::Surface{device, surface});
    std::shared_ptr<Swapchain> swapchain(new Swapchain(device, std::move(owned)));
    const Device::Vulkan& vulkan = device->vulkan();
    VkBool32 presentable = VK_FALSE;
    // The device's queue family must be able to present to this surface.
    if (vkGetPhysicalDeviceSurfaceSupportKHR(vulkan.physicalDevice, vulkan.queueFamilyIndex,
                                             surface, &presentable) != VK_SUCCESS ||
        presentable != VK_TRUE) {
        return nullptr;
    }
    std::uint32_t count = 0;
    // The first call gets the count and the second fills the vector.
    vkGetPhysicalDeviceSurfaceFormatsKHR(vulkan.physicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(vulkan.physicalDevice, surface, &count, formats.data());
    // Only B8G8R8A8 UNORM with the sRGB nonlinear colour space is accepted, the one format rebuild
    // creates images in.
    const bool hasBGRA = std::any_of(formats.begin(), formats.end(), [](const auto& format) {
        return format.format == VK_FORMAT_B8G8R8A8_UNORM &&
               format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    if (!hasBGRA) {
        return nullptr;
    }
    // Only records the size; the first nextDrawable builds the swapchain, since no build exists
    // yet.
    swapchain->setDrawableSize(width, height);
    return swapchain;
}

void Swapchain::setDrawableSize(std::uint32_t width, std::uint32_t height)
{
    // Setting the same size again does not force a rebuild.
    if (width != m_drawableWidth || height != m_drawableHeight) {
        m_drawableWidth = width;
        m_drawableHeight = height;
        m_needsRebuild = true;
    }
}

bool Swapchain::rebuild()
{
    VkSurfaceCapabilitiesKHR capabilities{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
            m_device->vulkan().physicalDevice, m_surface->surface, &capabilities) != VK_SUCCESS) {
        return false;
    }
    VkExtent2D extent = capabilities.currentExtent;
    // The maximum value marks a surface whose size follows the swapchain's, so the requested size
    // is clamped into range: asking for 4000 wide with a maximum of 3840 gives 3840.
    if (extent.width == std::numeric_limits<std::uint32_t>::max()) {
        extent.width = std::clamp(m_drawableWidth, capabilities.minImageExtent.width,
                                  capabilities.maxImageExtent.width);
        extent.height = std::clamp(m_drawableHeight, capabilities.minImageExtent.height,
                                   capabilities.maxImageExtent.height);
    }
    // A zero extent, such as a minimised window, cannot be built; the rebuild stays pending and
    // nextDrawable returns null until the size is usable.
    if (extent.width == 0 || extent.height == 0) {
        return false;
    }
    // Three frames may be in flight, each holding an image, while the display shows another.
    std::uint32_t imageCount = std::max(capabilities.minImageCount + 1, 4u);
    if (capabilities.maxImageCount != 0) {
        imageCount = std::min(imageCount, capabilities.maxImageCount);
    }

    // The old build's images and semaphores go once its last drawable is released; its
    // presentations must be over by then, and nothing but an idle device tells.
    if (m_images != nullptr) {
        m_device->waitUntilIdle();
    }
    auto images = std::make_shared<Drawable::Images>();
    images->device = m_device;
    images->extent = extent;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_surface->surface;
    info.minImageCount = imageCount;
    info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Copies out of the images (the screen recorder's frames) where the surface allows them.
    images->imagesCanBeCopied =
        (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    if (images->imagesCanBeCopied) {
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The surface's current transform is kept, so the compositor applies no extra rotation.
    info.preTransform = capabilities.currentTransform;
    // Opaque composition when the surface supports it, otherwise the window system's own choice.
    info.compositeAlpha =
        (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    // FIFO presentation waits for the display's refresh and is the one present mode every Vulkan
    // surface supports.
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    // Passing the previous swapchain lets it hand over to the new one; it is destroyed when the
    // old build is released.
    info.oldSwapchain = m_images != nullptr ? m_images->swapchain : VK_NULL_HANDLE;
    const VkDevice vulkanDevice = m_device->vulkan().device;
    if (vkCreateSwapchainKHR(vulkanDevice, &info, nullptr, &images->swapchain) != VK_SUCCESS) {
        // The failed build's destructor then skips the swapchain, and the old build stays current.
        images->swapchain = VK_NULL_HANDLE;
        return false;
    }

    std::uint32_t count = 0;
    vkGetSwapchainImagesKHR(vulkanDevice, images->swapchain, &count, nullptr);
    images->images.resize(count);
    vkGetSwapchainImagesKHR(vulkanDevice, images->swapchain, &count, images->images.data());
    for (const VkImage image : images->images) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_B8G8R8A8_UNORM;
        // A colour view of mip level 0 and array layer 0 only.
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if (vkCreateImageView(vulkanDevice, &viewInfo, nullptr, &view) != VK_SUCCESS) {
            // Returning false drops the new build, whose destructor frees what it holds, while
            // m_images keeps the old one and a rebuild stays pending.
            return false;
        }
        images->views.push_back(view);
        // One rendered semaphore per image, signalled by the command buffer that draws to that
        // image and waited on by its presentation.
        const VkSemaphore semaphore = Drawable::SemaphorePool::makeSemaphore(*m_device);
        if (semaphore == VK_NULL_HANDLE) {
            return false;
        }
        images->renderedSemaphores.push_back(semaphore);
    }
    m_images = std::move(images);
    m_needsRebuild = false;
    return true;
}

std::shared_ptr<Drawable> Swapchain::nextDrawable()
{
    // Two attempts: an out-of-date acquisition forces one rebuild and a retry, and a second
    // out-of-date result ends in null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((m_needsRebuild || m_images == nullptr) && !rebuild()) {
            return nullptr;
        }
        const VkSemaphore semaphore = m_semaphorePool->take();
        if (semaphore == VK_NULL_HANDLE) {
            return nullptr;
        }
        std::uint32_t imageIndex = 0;
        const VkResult result = vkAcquireNextImageKHR(
            m_device->vulkan().device, m_images->swapchain,
            std::numeric_limits<std::uint64_t>::max(), semaphore, VK_NULL_HANDLE, &imageIndex);
        if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            // An acquisition that failed signals nothing, so its semaphore can go straight back
            // into the pool.
            m_semaphorePool->give(semaphore);
            m_needsRebuild = true;
            continue;
        }
        if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
            m_semaphorePool->give(semaphore);
            return nullptr;
        }
        // A suboptimal image can still be drawn and presented; the next call rebuilds first.
        m_needsRebuild = result == VK_SUBOPTIMAL_KHR;
        auto vulkan = std::make_unique<Drawable::Vulkan>();
        vulkan->images = m_images;
        vulkan->semaphorePool = m_semaphorePool;
        vulkan->imageIndex = imageIndex;
        vulkan->image = m_images->images[imageIndex];
        vulkan->view = m_images->views[imageIndex];
        vulkan->acquiredSemaphore = semaphore;
        // The drawable has this build's size, which may differ from the requested size after
        // clamping.
        return std::shared_ptr<Drawable>(
            new Drawable(m_images->extent.width, m_images->extent.height, std::move(vulkan)));
    }
    return nullptr;
}

void Swapchain::present(const std::shared_ptr<Drawable>& drawable, CommandBuffer& commandBuffer)
{
    // A missing drawable, a second present of the same drawable, or a command buffer that is not
    // recording fails the buffer and records nothing.
    if (drawable == nullptr || drawable->vulkan().presentScheduled ||
        !commandBuffer.isRecording()) {
        commandBuffer.fail();
        return;
    }
    Drawable::Vulkan& image = drawable->vulkan();
    CommandBuffer::Vulkan& commands = commandBuffer.vulkan();
    // The barrier runs from the drawable's last recorded stages, access and layout to the present
    // layout, with no destination stage, since presentation waits on a semaphore instead.
    const VkImageMemoryBarrier2 barrier =
        imageBarrier(image.image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
                     {image.lastStages, image.lastAccess, image.layout},
                     {VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR});
    recordBarriers(commands.commandBuffer, {}, {&barrier, 1});
    // The tracked layout follows the barrier, so a later barrier starts from the present layout.
    image.layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    image.presentScheduled = true;

    VkSemaphoreSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = image.acquiredSemaphore;
    // Colour output in the submission waits until the acquired image is free to write.
    wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    commands.waitSemaphores.push_back(wait);
    VkSemaphoreSubmitInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    // The image's rendered semaphore is signalled once the whole command buffer is done, and
    // presentNow waits on it.
    signal.semaphore = image.images->renderedSemaphores[image.imageIndex];
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    commands.signalSemaphores.push_back(signal);
    // The command buffer keeps the drawable, its images and its semaphore until it completes.
    commandBuffer.retain(drawable);
    commandBuffer.m_committedHandlers.push_back([this, drawable] {
        // Marking the wait submitted before presenting lets the drawable's destructor return its
        // acquisition semaphore to the pool instead of destroying it.
        drawable->vulkan().acquisitionWaitSubmitted = true;
        presentNow(drawable);
    });
}

void Swapchain::presentNow(const std::shared_ptr<Drawable>& drawable)
{
    const Drawable::Vulkan& image = drawable->vulkan();
    const Drawable::Images& images = *image.images;
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    // Presentation waits only for the rendered semaphore signalled by the command buffer from
    // present.
    info.pWaitSemaphores = &images.renderedSemaphores[image.imageIndex];
    info.swapchainCount = 1;
    info.pSwapchains = &images.swapchain;
    info.pImageIndices = &image.imageIndex;
    const VkResult result = m_device->vulkan().present(info);
    // Any result but success, suboptimal and out of date included, only schedules a rebuild for
    // the next nextDrawable; the error is not reported further.
    if (result != VK_SUCCESS) {
        m_needsRebuild = true;
    }
}

} // namespace platform::gpu
