/*
 * Composites a premultiplied HUD image over a rendered frame. make compiles the two GLSL stages at
 * run time into shader modules and builds a blending pipeline plus a linear sampler. setImage
 * keeps a texture matching the image size and stages the pixels in a fresh buffer. encodeInto,
 * reached through either encode overload, records the pending buffer-to-texture copy and then
 * draws one triangle that samples the texture across the whole target. m_needsUpload links
 * setImage to the next encode, so a new image shows only from the next encoded frame, and nothing
 * is drawn until an image has been set.
 */
#include "engine/ui/shell/VollaryHUDOverlayPass.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include <cstring>
#include <span>

using namespace platform::gpu;

namespace {

// One triangle that covers the frame; v = 0 is the layer's top row.
constexpr std::string_view vertexSource = R"(#version 450
layout(location = 0) out vec2 layerUV;
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    layerUV = vec2(corner.x, corner.y);
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";

// The layer is premultiplied already.
constexpr std::string_view fragmentSource = R"(#version 450
layout(location = 0) in vec2 layerUV;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform sampler2D layer;
void main()
{
    color = texture(layer, layerUV);
}
)";

// Null when the GLSL does not compile, which leaves that stage empty in the pipeline descriptor.
std::shared_ptr<ShaderModule> compile(Device& device, std::string_view source, ShaderStage stage,
                                      std::string_view name)
{
    const SpirvCompilation compilation = compileGLSL(source, stage, name);
    if (!compilation.succeeded()) {
        return nullptr;
    }
    return device.makeShaderModule(compilation.words, stage);
}

} // namespace

VollaryHUDOverlayPass::VollaryHUDOverlayPass(std::shared_ptr<Device> device)
    : m_device(std::move(device))
{
}

VollaryHUDOverlayPass::~VollaryHUDOverlayPass() = default;

std::unique_ptr<VollaryHUDOverlayPass> VollaryHUDOverlayPass::make(std::shared_ptr<Device> device)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::unique_ptr<VollaryHUDOverlayPass> pass(new VollaryHUDOverlayPass(device));
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader =
        compile(*device, vertexSource, ShaderStage::vertex, "hud_overlay.vert");
    descriptor.fragmentShader =
        compile(*device, fragmentSource, ShaderStage::fragment, "hud_overlay.frag");
    ColorAttachmentPipelineDescriptor blend;
    blend.pixelFormat = PixelFormat::bgra8Unorm;
    // Source factor one with destination 1 − source alpha suits the premultiplied layer: a texel
    // (0.2, 0.2, 0.2, 0.5) over white gives 0.2 + 1 × 0.5 = 0.7 in each colour channel.
    blend.isBlendingEnabled = true;
    blend.sourceRGBBlendFactor = BlendFactor::one;
    blend.destinationRGBBlendFactor = BlendFactor::oneMinusSourceAlpha;
    blend.sourceAlphaBlendFactor = BlendFactor::one;
    blend.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    descriptor.colorAttachment = blend;
    descriptor.bindings = {{0, BindingKind::textureWithSampler}};
    pass->m_drawablePipeline = GraphicsPipeline::make(device, descriptor);
    SamplerDescriptor sampler;
    sampler.minFilter = SamplerFilter::linear;
    sampler.magFilter = SamplerFilter::linear;
    pass->m_sampler = device->makeSampler(sampler);
    // Only the pipeline and sampler are checked; if either is missing the caller gets null.
    if (pass->m_drawablePipeline == nullptr || pass->m_sampler == nullptr) {
        return nullptr;
    }
    return pass;
}

bool VollaryHUDOverlayPass::setImage(const platform::ui::ImageSurface& image)
{
    // The old staging buffer is replaced below, so a copy still pending from it is dropped until
    // the new buffer is filled.
    m_needsUpload = false;
    // Images of the same size reuse the texture; only a size change makes a new one.
    if (m_texture == nullptr || m_texture->width() != image.width() ||
        m_texture->height() != image.height()) {
        TextureDescriptor descriptor;
        // Cairo's ARGB32 is blue, green, red, alpha in memory on this machine.
        descriptor.pixelFormat = PixelFormat::bgra8Unorm;
        descriptor.width = image.width();
        descriptor.height = image.height();
        descriptor.usage = TextureUsage::shaderRead;
        m_texture = m_device->makeTexture(descriptor);
    }
    const std::span<const std::uint8_t> pixels = image.pixels();
    // A new buffer each time: a committed frame may still be copying from the previous one,
    // which its command buffer keeps alive until then.
    m_upload = m_device->makeBuffer(pixels.size(), StorageMode::shared);
    // Both are cleared together so encodeInto sees no image and draws nothing.
    if (m_texture == nullptr || m_upload == nullptr) {
        m_texture = nullptr;
        m_upload = nullptr;
        return false;
    }
    std::memcpy(m_upload->contents().data(), pixels.data(), pixels.size());
    // The buffer holds rows exactly as the surface laid them out, so the surface's stride goes
    // with the copy.
    m_uploadBytesPerRow = image.bytesPerRow();
    m_needsUpload = true;
    return true;
}

void VollaryHUDOverlayPass::encode(CommandBuffer& commandBuffer,
                                   const std::shared_ptr<Drawable>& drawable)
{
    encodeInto(commandBuffer, drawable, nullptr);
}

void VollaryHUDOverlayPass::encode(CommandBuffer& commandBuffer,
                                   const std::shared_ptr<Texture>& texture)
{
    encodeInto(commandBuffer, nullptr, texture);
}

void VollaryHUDOverlayPass::encodeInto(CommandBuffer& commandBuffer,
                                       const std::shared_ptr<Drawable>& drawable,
                                       const std::shared_ptr<Texture>& texture)
{
    // No image yet, or the last setImage failed.
    if (m_texture == nullptr) {
        return;
    }
    if (m_needsUpload) {
        // Recorded ahead of the render pass so this frame's draw samples the new pixels.
        commandBuffer.copy(*m_upload, 0, m_uploadBytesPerRow, *m_texture, 0, 0);
        m_needsUpload = false;
    }
    RenderPassDescriptor pass;
    auto& color = pass.colorAttachment.emplace();
    color.drawable = drawable;
    color.texture = texture;
    // Load keeps the frame already in the target so the HUD blends over it.
    color.loadAction = LoadAction::load;
    color.storeAction = StoreAction::store;
    auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return;
    }
    encoder->setRenderPipelineState(*m_drawablePipeline);
    encoder->setTexture(*m_texture, 0);
    encoder->setSampler(*m_sampler, 0);
    // Vertex indices 0, 1, 2 give corners (0, 0), (2, 0), (0, 2), so clip positions (−1, 1), (3,
    // 1), (−1, −3): one triangle that covers the target, with UV running 0 to 1 across the visible
    // part.
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();
}
