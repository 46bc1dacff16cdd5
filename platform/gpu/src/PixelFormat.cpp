#include "platform/gpu/PixelFormat.h"

#include "VulkanFormats.h"

namespace platform::gpu {

std::uint32_t bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::rgba8Unorm:
    case PixelFormat::bgra8Unorm:
    case PixelFormat::r32Float:
    case PixelFormat::r32Uint:
    case PixelFormat::depth32Float:
        return 4;
    case PixelFormat::rgba16Float:
        return 8;
    case PixelFormat::rgba32Float:
        return 16;
    }
    return 4;
}

bool isDepthFormat(PixelFormat format)
{
    return format == PixelFormat::depth32Float;
}

VkFormat vulkanFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::rgba8Unorm:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case PixelFormat::bgra8Unorm:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case PixelFormat::rgba16Float:
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case PixelFormat::rgba32Float:
        return VK_FORMAT_R32G32B32A32_SFLOAT;
    case PixelFormat::r32Float:
        return VK_FORMAT_R32_SFLOAT;
    case PixelFormat::r32Uint:
        return VK_FORMAT_R32_UINT;
    case PixelFormat::depth32Float:
        return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

VkImageAspectFlags vulkanAspect(PixelFormat format)
{
    return isDepthFormat(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

VkCompareOp vulkanCompareOperation(CompareFunction function)
{
    switch (function) {
    case CompareFunction::never:
        return VK_COMPARE_OP_NEVER;
    case CompareFunction::less:
        return VK_COMPARE_OP_LESS;
    case CompareFunction::equal:
        return VK_COMPARE_OP_EQUAL;
    case CompareFunction::lessEqual:
        return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareFunction::greater:
        return VK_COMPARE_OP_GREATER;
    case CompareFunction::notEqual:
        return VK_COMPARE_OP_NOT_EQUAL;
    case CompareFunction::greaterEqual:
        return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareFunction::always:
        return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

} // namespace platform::gpu
