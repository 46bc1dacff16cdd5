/*
 * Draws a CPU-rendered HUD image over a frame on the GPU. make builds a blending pipeline and a
 * linear sampler. setImage copies finished pixels, and drawImage lets a callback paint straight
 * into GPU-visible memory; both go through makeUpload, which keeps a texture of the right size and
 * makes a fresh staging buffer. encodeInto, reached through either encode overload, later records
 * the pending buffer-to-texture copy and then one triangle that samples the texture across the
 * target. A new image therefore reaches the screen only on the next encode, and nothing is drawn
 * before an image has been set.
 */
#include "engine/ui/shell/HUDOverlayPass.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include <cstdint>
#include <cstring>
#include <span>

using namespace platform::gpu;

namespace {

// Both stages are compiled to SPIR-V by the build (shaders/HUDOverlay.*.glsl).
#include "hudOverlayFragmentSpirv.h"
#include "hudOverlayVertexSpirv.h"

} // namespace

HUDOverlayPass::HUDOverlayPass(std::shared_ptr<Device> device)
    : m_device(std::move(device))
{
}

HUDOverlayPass::~HUDOverlayPass() = default;

std::unique_ptr<HUDOverlayPass> HUDOverlayPass::make(std::shared_ptr<Device> device)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::unique_ptr<HUDOverlayPass> pass(new HUDOverlayPass(device));
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader = device->makeShaderModule(hudOverlayVertexSpirv, ShaderStage::vertex);
    descriptor.fragmentShader =
        device->makeShaderModule(hudOverlayFragmentSpirv, ShaderStage::fragment);
    ColorAttachmentPipelineDescriptor blend;
    blend.pixelFormat = PixelFormat::bgra8Unorm;
    // Premultiplied "over" blending: result = source + destination × (1 − source alpha). A
    // half-transparent red texel (0.5, 0, 0, 0.5) over opaque blue (0, 0, 1, 1) gives (0.5, 0,
    // 0.5, 1).
    blend.isBlendingEnabled = true;
    blend.sourceRGBBlendFactor = BlendFactor::one;
    blend.destinationRGBBlendFactor = BlendFactor::oneMinusSourceAlpha;
    blend.sourceAlphaBlendFactor = BlendFactor::one;
    blend.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    descriptor.colorAttachment = blend;
    // Binding 0 carries the HUD texture together with its sampler; encodeInto sets both at index
    // 0.
    descriptor.bindings = {{0, BindingKind::textureWithSampler}};
    pass->m_drawablePipeline = GraphicsPipeline::make(device, descriptor);
    SamplerDescriptor sampler;
    sampler.minFilter = SamplerFilter::linear;
    sampler.magFilter = SamplerFilter::linear;
    pass->m_sampler = device->makeSampler(sampler);
    // The pass is returned only when both the pipeline and the sampler were created; otherwise the
    // caller gets null.
    if (pass->m_drawablePipeline == nullptr || pass->m_sampler == nullptr) {
        return nullptr;
    }
    return pass;
}

bool HUDOverlayPass::setImage(const platform::ui::ImageSurface& image)
{
    const std::span<const std::uint8_t> pixels = image.pixels();
    // The staging buffer is sized to the surface's own byte count, so rows keep the surface's
    // stride, which goes with the copy as m_uploadBytesPerRow.
    if (!makeUpload(image.width(), image.height(), pixels.size())) {
        return false;
    }
    std::memcpy(m_upload->contents().data(), pixels.data(), pixels.size());
    m_uploadBytesPerRow = image.bytesPerRow();
    m_needsUpload = true;
    return true;
}

bool HUDOverlayPass::drawImage(std::uint32_t width, std::uint32_t height,
                               const std::function<void(platform::ui::ImageSurface&)>& draw)
{
    // Computed in 64 bits so the product cannot wrap: 1920 × 1080 gives 7680 bytes per row and
    // 8,294,400 bytes in all.
    const std::uint64_t bytesPerRow = std::uint64_t{width} * 4;
    if (!makeUpload(width, height, bytesPerRow * height)) {
        return false;
    }
    const std::span<std::byte> contents = m_upload->contents();
    // The surface paints straight into the staging buffer's memory, so no separate copy is needed
    // after draw.
    auto image = platform::ui::ImageSurface::over(
        {reinterpret_cast<std::uint8_t*>(contents.data()), contents.size()}, width, height);
    if (!image.has_value()) {
        // Dropping both leaves encodeInto with no texture, so nothing is drawn until a later image
        // succeeds.
        m_texture = nullptr;
        m_upload = nullptr;
        return false;
    }
    draw(*image);
    // Flushes the drawing into the buffer before it is uploaded.
    static_cast<void>(image->pixels());
    m_uploadBytesPerRow = image->bytesPerRow();
    m_needsUpload = true;
    return true;
}

bool HUDOverlayPass::makeUpload(std::uint32_t width, std::uint32_t height, std::uint64_t size)
{
    // The previous staging buffer is about to be replaced, so any copy still pending from it is
    // dropped; the flag goes back on only once the new buffer is filled.
    m_needsUpload = false;
    // The texture is kept across images of the same size and remade only when the size changes.
    if (m_texture == nullptr || m_texture->width() != width || m_texture->height() != height) {
        TextureDescriptor descriptor;
        // Cairo's ARGB32 is blue, green, red, alpha in memory on this machine.
        descriptor.pixelFormat = PixelFormat::bgra8Unorm;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.usage = TextureUsage::shaderRead;
        m_texture = m_device->makeTexture(descriptor);
    }
    // A new buffer each time: a committed frame may still be copying from the previous one.
    m_upload = m_device->makeBuffer(size, StorageMode::shared);
    // On failure both are cleared together, which encodeInto reads as having no image.
    if (m_texture == nullptr || m_upload == nullptr) {
        m_texture = nullptr;
        m_upload = nullptr;
        return false;
    }
    return true;
}

void HUDOverlayPass::encode(CommandBuffer& commandBuffer, const std::shared_ptr<Drawable>& drawable)
{
    // Only one target is passed; encodeInto puts it in the colour attachment and leaves the other
    // null.
    encodeInto(commandBuffer, drawable, nullptr);
}

void HUDOverlayPass::encode(CommandBuffer& commandBuffer, const std::shared_ptr<Texture>& texture)
{
    encodeInto(commandBuffer, nullptr, texture);
}

void HUDOverlayPass::encodeInto(CommandBuffer& commandBuffer,
                                const std::shared_ptr<Drawable>& drawable,
                                const std::shared_ptr<Texture>& texture)
{
    // No image yet, or the last upload failed: nothing is recorded.
    if (m_texture == nullptr) {
        return;
    }
    if (m_needsUpload) {
        // Recorded before the render pass so the draw in the same command buffer samples the new
        // pixels.
        commandBuffer.copy(*m_upload, 0, m_uploadBytesPerRow, *m_texture, 0, 0);
        m_needsUpload = false;
        // The command buffer keeps the pixels alive until its copy has run; holding them here
        // too would keep a whole HUD's worth of memory for as long as the HUD stays unchanged.
        m_upload = nullptr;
    }
    RenderPassDescriptor pass;
    auto& color = pass.colorAttachment.emplace();
    color.drawable = drawable;
    color.texture = texture;
    // Load keeps what is already in the target, so the HUD is blended over the frame rather than
    // replacing it.
    color.loadAction = LoadAction::load;
    color.storeAction = StoreAction::store;
    auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return;
    }
    encoder->setRenderPipelineState(*m_drawablePipeline);
    encoder->setTexture(*m_texture, 0);
    encoder->setSampler(*m_sampler, 0);
    // Three vertices from index 0 with no vertex buffer bound, so the positions come from the
    // vertex shader alone.
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();
}
