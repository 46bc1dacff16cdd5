#pragma once

// A 2D texture or 2D texture array with an optional mipmap chain. Textures always live in
// device-local memory with the driver's optimal tiling; the CPU fills and reads them through
// copies on a command queue.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/PixelFormat.h"

#include <cstdint>
#include <memory>

namespace platform::gpu {

enum class TextureType {
    type2D,
    type2DArray,
};

enum class TextureUsage : std::uint32_t {
    none = 0,
    shaderRead = 1,
    shaderWrite = 2,
    renderTarget = 4,
};

constexpr TextureUsage operator|(TextureUsage left, TextureUsage right)
{
    return static_cast<TextureUsage>(static_cast<std::uint32_t>(left) |
                                     static_cast<std::uint32_t>(right));
}

constexpr bool contains(TextureUsage usage, TextureUsage flag)
{
    return (static_cast<std::uint32_t>(usage) & static_cast<std::uint32_t>(flag)) ==
           static_cast<std::uint32_t>(flag);
}

struct TextureDescriptor {
    TextureType textureType = TextureType::type2D;
    PixelFormat pixelFormat = PixelFormat::rgba8Unorm;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t arrayLength = 1;
    std::uint32_t mipmapLevelCount = 1;
    TextureUsage usage = TextureUsage::shaderRead;

    // The number of levels of a full chain down to 1 × 1.
    static std::uint32_t fullMipmapLevelCount(std::uint32_t width, std::uint32_t height);
};

class Texture : public DeviceObject<Texture> {
public:
    ~Texture();

    const TextureDescriptor& descriptor() const { return m_descriptor; }
    TextureType textureType() const { return m_descriptor.textureType; }
    PixelFormat pixelFormat() const { return m_descriptor.pixelFormat; }
    std::uint32_t width() const { return m_descriptor.width; }
    std::uint32_t height() const { return m_descriptor.height; }
    std::uint32_t arrayLength() const { return m_descriptor.arrayLength; }
    std::uint32_t mipmapLevelCount() const { return m_descriptor.mipmapLevelCount; }
    TextureUsage usage() const { return m_descriptor.usage; }

    // The size of one mipmap level.
    std::uint32_t width(std::uint32_t mipmapLevel) const;
    std::uint32_t height(std::uint32_t mipmapLevel) const;

    // The Vulkan objects behind the texture, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    Vulkan& vulkan() { return *m_vulkan; }
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class Device;
    Texture(std::shared_ptr<Device> device, const TextureDescriptor& descriptor);

    TextureDescriptor m_descriptor;
    std::unique_ptr<Vulkan> m_vulkan;
};

} // namespace platform::gpu
