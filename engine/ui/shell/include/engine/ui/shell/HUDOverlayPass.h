#pragma once

// Lays the shell's 2D layer (HUD and sheet, drawn with Cairo into a premultiplied image) over
// a finished 3D frame: the image is uploaded into a texture when it changes and drawn over
// the whole frame with premultiplied-alpha blending, in a pass of its own that keeps what the
// frame already holds.

#include "platform/ui/ImageSurface.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::gpu {
class Buffer;
class CommandBuffer;
class CommandQueue;
class Device;
class Drawable;
class GraphicsPipeline;
class Sampler;
class Texture;
} // namespace platform::gpu

class HUDOverlayPass {
public:
    // None when the shaders, the pipeline or the sampler cannot be made.
    static std::unique_ptr<HUDOverlayPass> make(std::shared_ptr<platform::gpu::Device> device);
    ~HUDOverlayPass();
    HUDOverlayPass(const HUDOverlayPass&) = delete;
    HUDOverlayPass& operator=(const HUDOverlayPass&) = delete;

    // Takes a new layer image; it is uploaded by the next encode. False when its texture or
    // upload buffer cannot be made (the previous layer is dropped then).
    bool setImage(const platform::ui::ImageSurface& image);
    // The same for a layer image of that size that draw draws straight into the upload
    // buffer, which spares a copy of the whole image; draw is not called when the texture or
    // the buffer cannot be made.
    bool drawImage(std::uint32_t width, std::uint32_t height,
                   const std::function<void(platform::ui::ImageSurface&)>& draw);
    // Draws the layer over the drawable's or texture's contents, stretched to its size;
    // nothing without a layer.
    void encode(platform::gpu::CommandBuffer& commandBuffer,
                const std::shared_ptr<platform::gpu::Drawable>& drawable);
    void encode(platform::gpu::CommandBuffer& commandBuffer,
                const std::shared_ptr<platform::gpu::Texture>& texture);

    bool hasImage() const { return m_texture != nullptr; }

private:
    explicit HUDOverlayPass(std::shared_ptr<platform::gpu::Device> device);
    // A texture of that size, kept when it already has it, and a new upload buffer of size
    // bytes; false, with neither kept, when either cannot be made.
    bool makeUpload(std::uint32_t width, std::uint32_t height, std::uint64_t size);
    void encodeInto(platform::gpu::CommandBuffer& commandBuffer,
                    const std::shared_ptr<platform::gpu::Drawable>& drawable,
                    const std::shared_ptr<platform::gpu::Texture>& texture);

    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::GraphicsPipeline> m_drawablePipeline;
    std::shared_ptr<platform::gpu::Sampler> m_sampler;
    std::shared_ptr<platform::gpu::Texture> m_texture;
    std::shared_ptr<platform::gpu::Buffer> m_upload;
    std::uint32_t m_uploadBytesPerRow = 0;
    bool m_needsUpload = false;
};
