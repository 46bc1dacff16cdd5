/*
 * Maps the library's pixel formats and compare functions to their Vulkan values through constant
 * lookup tables. The same format table also answers questions about pixel size and image aspect.
 */
#include "platform/gpu/PixelFormat.h"

#include "VulkanFormats.h"

namespace platform::gpu {

namespace {

struct FormatFacts {
    VkFormat format;
    std::uint32_t bytesPerPixel;
};

// Bytes per pixel is the channel count times the channel width; for example, rgba16Float is 4 × 2
// = 8. A format missing from the table gives VK_FORMAT_UNDEFINED and 4 bytes.
constexpr Translation<PixelFormat, FormatFacts, 7> formats{
    {
        {PixelFormat::rgba8Unorm, {VK_FORMAT_R8G8B8A8_UNORM, 4}},
        {PixelFormat::bgra8Unorm, {VK_FORMAT_B8G8R8A8_UNORM, 4}},
        {PixelFormat::rgba16Float, {VK_FORMAT_R16G16B16A16_SFLOAT, 8}},
        {PixelFormat::rgba32Float, {VK_FORMAT_R32G32B32A32_SFLOAT, 16}},
        {PixelFormat::r32Float, {VK_FORMAT_R32_SFLOAT, 4}},
        {PixelFormat::r32Uint, {VK_FORMAT_R32_UINT, 4}},
        {PixelFormat::depth32Float, {VK_FORMAT_D32_SFLOAT, 4}},
    },
    {VK_FORMAT_UNDEFINED, 4}};

// A compare function missing from the table becomes VK_COMPARE_OP_ALWAYS.
constexpr Translation<CompareFunction, VkCompareOp, 8> compareOperations{
    {
        {CompareFunction::never, VK_COMPARE_OP_NEVER},
        {CompareFunction::less, VK_COMPARE_OP_LESS},
        {CompareFunction::equal, VK_COMPARE_OP_EQUAL},
        {CompareFunction::lessEqual, VK_COMPARE_OP_LESS_OR_EQUAL},
        {CompareFunction::greater, VK_COMPARE_OP_GREATER},
        {CompareFunction::notEqual, VK_COMPARE_OP_NOT_EQUAL},
        {CompareFunction::greaterEqual, VK_COMPARE_OP_GREATER_OR_EQUAL},
        {CompareFunction::always, VK_COMPARE_OP_ALWAYS},
    },
    VK_COMPARE_OP_ALWAYS};

} // namespace

std::uint32_t bytesPerPixel(PixelFormat format)
{
    return formats(format).bytesPerPixel;
}

bool isDepthFormat(PixelFormat format)
{
    // Only depth32Float counts as a depth format. That decides the aspect below and which
    // attachments GraphicsPipeline and RenderCommandEncoder accept.
    return format == PixelFormat::depth32Float;
}

VkFormat vulkanFormat(PixelFormat format)
{
    return formats(format).format;
}

VkImageAspectFlags vulkanAspect(PixelFormat format)
{
    return isDepthFormat(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

VkCompareOp vulkanCompareOperation(CompareFunction function)
{
    return compareOperations(function);
}

} // namespace platform::gpu
