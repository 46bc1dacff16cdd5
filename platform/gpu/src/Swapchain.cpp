#include "platform/gpu/Swapchain.h"

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"

#include "Barriers.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace platform::gpu {

// One build of the swapchain: its images and views and a semaphore per image that the
// presentation of that image waits for. Kept alive by every drawable taken from it.
struct Drawable::Images {
    std::shared_ptr<Device> device;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkSemaphore> renderedSemaphores;

    ~Images()
    {
        const VkDevice vulkanDevice = device->vulkanDevice();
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

struct Drawable::SemaphorePool {
    std::shared_ptr<Device> device;
    std::mutex mutex;
    std::vector<VkSemaphore> free;

    ~SemaphorePool()
    {
        for (const VkSemaphore semaphore : free) {
            vkDestroySemaphore(device->vulkanDevice(), semaphore, nullptr);
        }
    }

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

    static VkSemaphore makeSemaphore(const Device& device)
    {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore semaphore = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device.vulkanDevice(), &info, nullptr, &semaphore) != VK_SUCCESS) {
            return VK_NULL_HANDLE;
        }
        return semaphore;
    }
};

Drawable::~Drawable()
{
    if (acquiredSemaphore_ == VK_NULL_HANDLE) {
        return;
    }
    // A semaphore whose wait was never submitted stays signalled: it cannot be reused.
    if (acquisitionWaitSubmitted_) {
        semaphorePool_->give(acquiredSemaphore_);
    } else {
        vkDestroySemaphore(images_->device->vulkanDevice(), acquiredSemaphore_, nullptr);
    }
}

Swapchain::Swapchain(std::shared_ptr<Device> device, VkSurfaceKHR surface)
    : device_(std::move(device))
    , surface_(surface)
    , semaphorePool_(std::make_shared<Drawable::SemaphorePool>())
{
    semaphorePool_->device = device_;
}

Swapchain::~Swapchain()
{
    // Presentations signal nothing the program can wait for: only an idle device shows that
    // they no longer use the images and semaphores.
    device_->waitUntilIdle();
    images_.reset();
    if (surface_ != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device_->vulkanInstance(), surface_, nullptr);
    }
}

std::shared_ptr<Swapchain> Swapchain::make(std::shared_ptr<Device> device, VkSurfaceKHR surface,
                                           std::uint32_t width, std::uint32_t height)
{
    if (device == nullptr || surface == VK_NULL_HANDLE) {
        return nullptr;
    }
    std::shared_ptr<Swapchain> swapchain(new Swapchain(device, surface));
    VkBool32 presentable = VK_FALSE;
    if (vkGetPhysicalDeviceSurfaceSupportKHR(device->vulkanPhysicalDevice(),
                                             device->queueFamilyIndex(), surface,
                                             &presentable) != VK_SUCCESS ||
        presentable != VK_TRUE) {
        return nullptr;
    }
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->vulkanPhysicalDevice(), surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->vulkanPhysicalDevice(), surface, &count,
                                         formats.data());
    const bool hasBGRA = std::any_of(formats.begin(), formats.end(), [](const auto& format) {
        return format.format == VK_FORMAT_B8G8R8A8_UNORM &&
               format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    if (!hasBGRA) {
        return nullptr;
    }
    swapchain->setDrawableSize(width, height);
    return swapchain;
}

void Swapchain::setDrawableSize(std::uint32_t width, std::uint32_t height)
{
    if (width != drawableWidth_ || height != drawableHeight_) {
        drawableWidth_ = width;
        drawableHeight_ = height;
        needsRebuild_ = true;
    }
}

bool Swapchain::rebuild()
{
    VkSurfaceCapabilitiesKHR capabilities{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_->vulkanPhysicalDevice(), surface_,
                                                  &capabilities) != VK_SUCCESS) {
        return false;
    }
    VkExtent2D extent = capabilities.currentExtent;
    if (extent.width == std::numeric_limits<std::uint32_t>::max()) {
        extent.width = std::clamp(drawableWidth_, capabilities.minImageExtent.width,
                                  capabilities.maxImageExtent.width);
        extent.height = std::clamp(drawableHeight_, capabilities.minImageExtent.height,
                                   capabilities.maxImageExtent.height);
    }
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
    if (images_ != nullptr) {
        device_->waitUntilIdle();
    }
    auto images = std::make_shared<Drawable::Images>();
    images->device = device_;
    images->extent = extent;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface_;
    info.minImageCount = imageCount;
    info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha =
        (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    info.oldSwapchain = images_ != nullptr ? images_->swapchain : VK_NULL_HANDLE;
    const VkDevice vulkanDevice = device_->vulkanDevice();
    if (vkCreateSwapchainKHR(vulkanDevice, &info, nullptr, &images->swapchain) != VK_SUCCESS) {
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
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if (vkCreateImageView(vulkanDevice, &viewInfo, nullptr, &view) != VK_SUCCESS) {
            return false;
        }
        images->views.push_back(view);
        const VkSemaphore semaphore = Drawable::SemaphorePool::makeSemaphore(*device_);
        if (semaphore == VK_NULL_HANDLE) {
            return false;
        }
        images->renderedSemaphores.push_back(semaphore);
    }
    images_ = std::move(images);
    needsRebuild_ = false;
    return true;
}

std::shared_ptr<Drawable> Swapchain::nextDrawable()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((needsRebuild_ || images_ == nullptr) && !rebuild()) {
            return nullptr;
        }
        const VkSemaphore semaphore = semaphorePool_->take();
        if (semaphore == VK_NULL_HANDLE) {
            return nullptr;
        }
        std::uint32_t imageIndex = 0;
        const VkResult result = vkAcquireNextImageKHR(device_->vulkanDevice(), images_->swapchain,
                                                      std::numeric_limits<std::uint64_t>::max(),
                                                      semaphore, VK_NULL_HANDLE, &imageIndex);
        if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            semaphorePool_->give(semaphore);
            needsRebuild_ = true;
            continue;
        }
        if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
            semaphorePool_->give(semaphore);
            return nullptr;
        }
        needsRebuild_ = result == VK_SUBOPTIMAL_KHR;
        std::shared_ptr<Drawable> drawable(new Drawable());
        drawable->images_ = images_;
        drawable->semaphorePool_ = semaphorePool_;
        drawable->imageIndex_ = imageIndex;
        drawable->width_ = images_->extent.width;
        drawable->height_ = images_->extent.height;
        drawable->image_ = images_->images[imageIndex];
        drawable->view_ = images_->views[imageIndex];
        drawable->acquiredSemaphore_ = semaphore;
        return drawable;
    }
    return nullptr;
}

void Swapchain::present(const std::shared_ptr<Drawable>& drawable, CommandBuffer& commandBuffer)
{
    if (drawable == nullptr || drawable->presentScheduled_ || !commandBuffer.isRecording()) {
        commandBuffer.fail();
        return;
    }
    const VkImageMemoryBarrier2 barrier =
        imageBarrier(drawable->image_, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
                     {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, drawable->layout_},
                     {VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR});
    recordBarriers(commandBuffer.commandBuffer_, {}, {&barrier, 1});
    drawable->layout_ = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    drawable->presentScheduled_ = true;

    VkSemaphoreSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = drawable->acquiredSemaphore_;
    wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    commandBuffer.waitSemaphores_.push_back(wait);
    VkSemaphoreSubmitInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    signal.semaphore = drawable->images_->renderedSemaphores[drawable->imageIndex_];
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    commandBuffer.signalSemaphores_.push_back(signal);
    // The command buffer keeps the drawable, its images and its semaphore until it completes.
    commandBuffer.retain(drawable);
    commandBuffer.committedHandlers_.push_back([this, drawable] {
        drawable->acquisitionWaitSubmitted_ = true;
        presentNow(drawable);
    });
}

void Swapchain::presentNow(const std::shared_ptr<Drawable>& drawable)
{
    const Drawable::Images& images = *drawable->images_;
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &images.renderedSemaphores[drawable->imageIndex_];
    info.swapchainCount = 1;
    info.pSwapchains = &images.swapchain;
    info.pImageIndices = &drawable->imageIndex_;
    VkResult result = VK_SUCCESS;
    {
        const std::lock_guard lock(device_->queueMutex_);
        result = vkQueuePresentKHR(device_->queue_, &info);
    }
    if (result != VK_SUCCESS) {
        needsRebuild_ = true;
    }
}

} // namespace platform::gpu
