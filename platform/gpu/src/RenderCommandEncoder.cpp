/*
 * Records one rendering pass into a command buffer, holding back the Vulkan work until the pass
 * ends. make checks the attachments and fixes the pass size. The setters change m_state, and each
 * draw call copies that state, checks it against the pipeline and appends it to m_draws.
 * endEncoding, which the destructor also runs, requests image layouts, retains every resource the
 * draws use, readies a drawable for writing, begins dynamic rendering and records each draw. Any
 * failed check calls fail, which drops the draws and marks the whole command buffer failed.
 */
#include "platform/gpu/RenderCommandEncoder.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include "Barriers.h"
#include "ByteRange.h"
#include "CommandBufferVulkan.h"
#include "DrawableVulkan.h"
#include "PipelineObjects.h"
#include "ResourceLayout.h"
#include "VulkanFormats.h"
#include "VulkanObjects.h"

#include <algorithm>

namespace platform::gpu {

namespace {

enum class AttachmentKind { color, depth };

// A texture qualifies only if it has renderTarget usage, a 2D type and a format whose depth-ness
// matches the attachment kind. So a depth texture is never a color attachment, and a color texture
// is never a depth attachment.
bool isRenderTarget(const Texture& texture, AttachmentKind kind)
{
    return contains(texture.usage(), TextureUsage::renderTarget) &&
           texture.textureType() == TextureType::type2D &&
           isDepthFormat(texture.pixelFormat()) == (kind == AttachmentKind::depth);
}

// Load actions missing from this table become VK_ATTACHMENT_LOAD_OP_DONT_CARE, and cull modes
// missing from the next table become VK_CULL_MODE_NONE.
constexpr Translation<LoadAction, VkAttachmentLoadOp, 3> vulkanLoadOperation{
    {{LoadAction::dontCare, VK_ATTACHMENT_LOAD_OP_DONT_CARE},
     {LoadAction::load, VK_ATTACHMENT_LOAD_OP_LOAD},
     {LoadAction::clear, VK_ATTACHMENT_LOAD_OP_CLEAR}},
    VK_ATTACHMENT_LOAD_OP_DONT_CARE};

constexpr Translation<CullMode, VkCullModeFlags, 3> vulkanCullMode{
    {{CullMode::none, VK_CULL_MODE_NONE},
     {CullMode::front, VK_CULL_MODE_FRONT_BIT},
     {CullMode::back, VK_CULL_MODE_BACK_BIT}},
    VK_CULL_MODE_NONE};

// How an attachment's contents start and end the pass.
void setOperations(VkRenderingAttachmentInfo& info, LoadAction loadAction, StoreAction storeAction)
{
    info.loadOp = vulkanLoadOperation(loadAction);
    // Any store action other than store lets Vulkan discard the attachment's results.
    info.storeOp = storeAction == StoreAction::store ? VK_ATTACHMENT_STORE_OP_STORE
                                                     : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

} // namespace

std::unique_ptr<RenderCommandEncoder>
RenderCommandEncoder::make(CommandBuffer& commandBuffer, const RenderPassDescriptor& descriptor)
{
    if (!commandBuffer.isRecording()) {
        return nullptr;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A pass needs at least one attachment. Width and height come from the color attachment, or
    // from the depth texture when there is no color attachment.
    bool usable = descriptor.colorAttachment || descriptor.depthAttachment;
    if (descriptor.colorAttachment) {
        const RenderPassColorAttachmentDescriptor& color = *descriptor.colorAttachment;
        // Exactly one of texture and drawable must be set; having both or neither fails the pass.
        if ((color.texture == nullptr) == (color.drawable == nullptr)) {
            usable = false;
        } else if (color.texture != nullptr) {
            usable = usable && isRenderTarget(*color.texture, AttachmentKind::color);
            width = color.texture->width();
            height = color.texture->height();
        } else {
            // A drawable that was handed over for presentation takes no further passes.
            usable = usable && !color.drawable->vulkan().presentScheduled;
            width = color.drawable->width();
            height = color.drawable->height();
        }
    }
    if (descriptor.depthAttachment) {
        const std::shared_ptr<Texture>& depth = descriptor.depthAttachment->texture;
        // The depth texture must match the color size, so an 800×600 color attachment with a
        // 1024×768 depth texture fails. Without a color attachment, the depth texture sets the
        // size itself.
        if (depth == nullptr || !isRenderTarget(*depth, AttachmentKind::depth) ||
            (descriptor.colorAttachment &&
             (depth->width() != width || depth->height() != height))) {
            usable = false;
        } else {
            width = depth->width();
            height = depth->height();
        }
    }
    // A rejected pass fails the whole command buffer, just as fail() does for errors found later.
    if (!usable) {
        commandBuffer.fail();
        return nullptr;
    }
    return std::unique_ptr<RenderCommandEncoder>(
        new RenderCommandEncoder(commandBuffer, descriptor, width, height));
}

RenderCommandEncoder::RenderCommandEncoder(CommandBuffer& commandBuffer,
                                           const RenderPassDescriptor& descriptor,
                                           std::uint32_t width, std::uint32_t height)
    : m_commandBuffer(commandBuffer)
    , m_descriptor(descriptor)
    , m_width(width)
    , m_height(height)
{
}

RenderCommandEncoder::~RenderCommandEncoder()
{
    // Ending here also records an encoder the caller dropped without calling endEncoding. A second
    // call does nothing, because m_ended is already set.
    endEncoding();
}

bool RenderCommandEncoder::isEncoding() const
{
    // Returns false once the pass has ended or failed, and also once the command buffer stops
    // recording. Every setter and draw call then does nothing.
    return !m_ended && m_commandBuffer.isRecording();
}

void RenderCommandEncoder::fail()
{
    // Clearing m_draws and setting m_ended means endEncoding records nothing for this pass.
    m_ended = true;
    m_draws.clear();
    m_commandBuffer.fail();
}

void RenderCommandEncoder::setRenderPipelineState(GraphicsPipeline& pipeline)
{
    if (isEncoding()) {
        // shared_from_this requires the pipeline to be owned by a shared_ptr, as make returns it.
        // Setters affect only draws issued after them, because each draw copies m_state.
        m_state.pipeline = pipeline.shared_from_this();
    }
}

void RenderCommandEncoder::setDepthStencilState(const DepthStencilState& state)
{
    if (isEncoding()) {
        m_state.depthStencil = state.descriptor();
    }
}

void RenderCommandEncoder::setCullMode(CullMode cullMode)
{
    if (isEncoding()) {
        m_state.cullMode = cullMode;
    }
}

void RenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp)
{
    if (isEncoding()) {
        m_state.depthBias = depthBias;
        m_state.depthBiasSlopeScale = slopeScale;
        // The clamp is replaced with 0, which Vulkan treats as no clamp, unless the device's
        // isDepthBiasClampSupported is true.
        m_state.depthBiasClamp =
            m_commandBuffer.m_queue->device()->isDepthBiasClampSupported() ? clamp : 0.0f;
    }
}

void RenderCommandEncoder::setBuffer(Buffer& buffer, std::uint64_t offset, std::uint32_t index)
{
    if (!isEncoding()) {
        return;
    }
    // An offset at or past the end of the buffer fails the pass. The new Binding replaces any
    // texture and sampler at this index.
    if (offset >= buffer.length()) {
        fail();
        return;
    }
    m_state.bindings[index] = Binding{buffer.shared_from_this(), offset, nullptr, nullptr};
}

void RenderCommandEncoder::setTexture(Texture& texture, std::uint32_t index)
{
    if (!isEncoding()) {
        return;
    }
    // Only textures with shaderRead usage may be bound. Any buffer at the index is dropped, but a
    // sampler there stays, so a texture and a sampler can share one index.
    if (!contains(texture.usage(), TextureUsage::shaderRead)) {
        fail();
        return;
    }
    Binding& binding = m_state.bindings[index];
    binding.buffer.reset();
    binding.texture = texture.shared_from_this();
}

void RenderCommandEncoder::setSampler(Sampler& sampler, std::uint32_t index)
{
    if (!isEncoding()) {
        return;
    }
    // Likewise, any texture already at this index stays.
    Binding& binding = m_state.bindings[index];
    binding.buffer.reset();
    binding.sampler = sampler.shared_from_this();
}

void RenderCommandEncoder::drawPrimitives(std::uint32_t vertexStart, std::uint32_t vertexCount,
                                          std::uint32_t instanceCount, std::uint32_t baseInstance)
{
    if (!isEncoding()) {
        return;
    }
    Draw draw = m_state;
    // Having no index buffer marks the draw as non-indexed for recordDraw.
    draw.indexBuffer.reset();
    draw.first = vertexStart;
    draw.count = vertexCount;
    draw.instanceCount = instanceCount;
    draw.baseInstance = baseInstance;
    appendDraw(std::move(draw));
}

void RenderCommandEncoder::drawIndexedPrimitives(std::uint32_t indexCount, Buffer& indexBuffer,
                                                 std::uint64_t indexBufferOffset,
                                                 std::uint32_t instanceCount,
                                                 std::int32_t baseVertex,
                                                 std::uint32_t baseInstance)
{
    if (!isEncoding()) {
        return;
    }
    // Indices are 32-bit, since recordDraw binds VK_INDEX_TYPE_UINT32. The offset must therefore
    // be a multiple of 4, and the index data takes indexCount × 4 bytes, computed in 64 bits. For
    // example, 3 indices at offset 12 take 12 bytes starting at byte 12.
    if (indexBufferOffset % 4 != 0 ||
        !fitsWithin(indexBufferOffset, std::uint64_t{indexCount} * 4, indexBuffer.length())) {
        fail();
        return;
    }
    Draw draw = m_state;
    draw.indexBuffer = indexBuffer.shared_from_this();
    draw.indexBufferOffset = indexBufferOffset;
    draw.count = indexCount;
    draw.baseVertex = baseVertex;
    draw.instanceCount = instanceCount;
    draw.baseInstance = baseInstance;
    appendDraw(std::move(draw));
}

void RenderCommandEncoder::appendDraw(Draw draw)
{
    // A draw needs a pipeline, and the pipeline's color and depth formats must equal the pass's;
    // an absent format matches only another absent one. For example, a pipeline made for
    // bgra8Unorm with no depth fails in a pass that has a depth attachment.
    if (draw.pipeline == nullptr) {
        fail();
        return;
    }
    const GraphicsPipeline& pipeline = *draw.pipeline;
    std::optional<PixelFormat> colorFormat;
    if (m_descriptor.colorAttachment) {
        colorFormat = m_descriptor.colorAttachment->texture != nullptr
                          ? m_descriptor.colorAttachment->texture->pixelFormat()
                          : m_descriptor.colorAttachment->drawable->pixelFormat();
    }
    std::optional<PixelFormat> depthFormat;
    if (m_descriptor.depthAttachment) {
        depthFormat = m_descriptor.depthAttachment->texture->pixelFormat();
    }
    if (pipeline.colorPixelFormat() != colorFormat || pipeline.depthPixelFormat() != depthFormat) {
        fail();
        return;
    }
    // Every binding the pipeline declares must be set at its index and pass the command buffer's
    // isComplete check. Storage textures are refused here, and a texture the pipeline reads may
    // not be one of this pass's attachments.
    for (const ResourceBinding& resource : pipeline.bindings()) {
        const auto found = draw.bindings.find(resource.index);
        if (found == draw.bindings.end() || resource.kind == BindingKind::storageTexture ||
            !m_commandBuffer.isComplete(resource, found->second.resources())) {
            fail();
            return;
        }
        const Texture* texture = found->second.texture.get();
        const bool isAttachment = factsOf(resource.kind).readsTexture &&
                                  ((m_descriptor.colorAttachment &&
                                    m_descriptor.colorAttachment->texture.get() == texture) ||
                                   (m_descriptor.depthAttachment &&
                                    m_descriptor.depthAttachment->texture.get() == texture));
        if (isAttachment) {
            fail();
            return;
        }
    }
    // Only the pipeline's own bindings travel with the draw.
    std::map<std::uint32_t, Binding> used;
    for (const ResourceBinding& resource : pipeline.bindings()) {
        used.emplace(resource.index, draw.bindings.at(resource.index));
    }
    // The trimming keeps beginCommand from transitioning or retaining resources that no draw
    // reads.
    draw.bindings = std::move(used);
    m_draws.push_back(std::move(draw));
}

void RenderCommandEncoder::endEncoding()
{
    // An encoder that has failed or ended, or whose command buffer has stopped recording, records
    // nothing.
    if (!isEncoding()) {
        m_ended = true;
        return;
    }
    m_ended = true;
    // Layouts are requested before vkCmdBeginRendering because Vulkan allows no image layout
    // transition inside a rendering instance. A pass with no draws still loads, clears and stores
    // its attachments.
    beginCommand();
    const Drawable* drawable = nullptr;
    if (m_descriptor.colorAttachment && m_descriptor.colorAttachment->drawable != nullptr) {
        drawable = m_descriptor.colorAttachment->drawable.get();
        acquireDrawable(m_descriptor.colorAttachment->drawable);
    }
    beginRendering(drawable);
    const Draw* previous = nullptr;
    for (const Draw& draw : m_draws) {
        // previous lets recordDraw skip rebinding a pipeline that the draw before it already
        // bound.
        recordDraw(draw, previous);
        previous = &draw;
    }
    vkCmdEndRendering(m_commandBuffer.vulkan().commandBuffer);
    m_draws.clear();
}

void RenderCommandEncoder::beginCommand()
{
    std::vector<CommandBuffer::Vulkan::LayoutRequest> requests;
    // A drawable color attachment gets no request here; acquireDrawable moves its image with its
    // own barrier.
    if (m_descriptor.colorAttachment && m_descriptor.colorAttachment->texture != nullptr) {
        requests.push_back({m_descriptor.colorAttachment->texture.get(),
                            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    if (m_descriptor.depthAttachment) {
        requests.push_back({m_descriptor.depthAttachment->texture.get(),
                            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL});
    }
    // Every other texture a draw reads is requested in the shader-read layout, once per texture
    // even when several draws bind it. Attachments are already listed, and appendDraw refuses any
    // attachment bound for reading.
    for (const Draw& draw : m_draws) {
        for (const auto& [index, binding] : draw.bindings) {
            if (binding.texture == nullptr) {
                continue;
            }
            const Texture* texture = binding.texture.get();
            const bool listed =
                std::any_of(requests.begin(), requests.end(),
                            [texture](const auto& request) { return request.texture == texture; });
            if (!listed) {
                requests.push_back(
                    {binding.texture.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            }
        }
    }
    // Everything the recorded commands use is handed to the command buffer's retain: textures,
    // pipelines, index and bound buffers, and samplers.
    for (const auto& request : requests) {
        m_commandBuffer.retain(request.texture->shared_from_this());
    }
    for (const Draw& draw : m_draws) {
        m_commandBuffer.retain(draw.pipeline);
        if (draw.indexBuffer != nullptr) {
            m_commandBuffer.retain(draw.indexBuffer);
        }
        for (const auto& [index, binding] : draw.bindings) {
            if (binding.buffer != nullptr) {
                m_commandBuffer.retain(binding.buffer);
            }
            if (binding.sampler != nullptr) {
                m_commandBuffer.retain(binding.sampler);
            }
        }
    }
    m_commandBuffer.vulkan().beginCommand(requests);
    m_commandBuffer.m_hasCommands = true;
}

void RenderCommandEncoder::acquireDrawable(const std::shared_ptr<Drawable>& drawable)
{
    m_commandBuffer.retain(drawable);
    // The old layout is the tracked one only when the pass loads the image. For clear or
    // don't-care it is VK_IMAGE_LAYOUT_UNDEFINED, which lets Vulkan discard contents the pass
    // would not keep.
    Drawable::Vulkan& image = drawable->vulkan();
    // Chained to the submission's wait for the image, which happens at this stage, and after
    // whatever used the image earlier in the frame (a copy out of it).
    const VkImageMemoryBarrier2 barrier = imageBarrier(
        image.image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
        {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | image.lastStages, VK_ACCESS_2_NONE,
         m_descriptor.colorAttachment->loadAction == LoadAction::load ? image.layout
                                                                      : VK_IMAGE_LAYOUT_UNDEFINED},
        {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT,
         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    recordBarriers(m_commandBuffer.vulkan().commandBuffer, {}, {&barrier, 1});
    // The tracked state now records that the image was last written as a color attachment. The
    // next command on the image waits for this and transitions from it.
    image.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    image.lastStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    image.lastAccess = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
}

void RenderCommandEncoder::beginRendering(const Drawable* drawable)
{
    const VkCommandBuffer commands = m_commandBuffer.vulkan().commandBuffer;
    VkRenderingAttachmentInfo colorInfo{};
    VkRenderingAttachmentInfo depthInfo{};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    // The render area and scissor cover the whole attachment in one layer. Textures render into
    // mip level 0 through levelView(0).
    rendering.renderArea = {{0, 0}, {m_width, m_height}};
    rendering.layerCount = 1;
    if (m_descriptor.colorAttachment) {
        const RenderPassColorAttachmentDescriptor& color = *m_descriptor.colorAttachment;
        colorInfo.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        colorInfo.imageView = color.texture != nullptr ? color.texture->vulkan().levelView(0)
                                                       : drawable->vulkan().view;
        colorInfo.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        setOperations(colorInfo, color.loadAction, color.storeAction);
        colorInfo.clearValue.color.float32[0] = static_cast<float>(color.clearColor.red);
        colorInfo.clearValue.color.float32[1] = static_cast<float>(color.clearColor.green);
        colorInfo.clearValue.color.float32[2] = static_cast<float>(color.clearColor.blue);
        colorInfo.clearValue.color.float32[3] = static_cast<float>(color.clearColor.alpha);
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &colorInfo;
    }
    if (m_descriptor.depthAttachment) {
        const RenderPassDepthAttachmentDescriptor& depth = *m_descriptor.depthAttachment;
        depthInfo.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depthInfo.imageView = depth.texture->vulkan().levelView(0);
        depthInfo.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        setOperations(depthInfo, depth.loadAction, depth.storeAction);
        depthInfo.clearValue.depthStencil.depth = static_cast<float>(depth.clearDepth);
        rendering.pDepthAttachment = &depthInfo;
    }
    vkCmdBeginRendering(commands, &rendering);

    // The viewport's negative height puts clip-space y up and the first row at the top.
    const VkViewport viewport{0,
                              static_cast<float>(m_height),
                              static_cast<float>(m_width),
                              -static_cast<float>(m_height),
                              0.0f,
                              1.0f};
    // For a 600-row pass the viewport starts at y 600 with a height of -600, so normalized device
    // y +1 lands on row 0.
    vkCmdSetViewport(commands, 0, 1, &viewport);
    const VkRect2D scissor{{0, 0}, {m_width, m_height}};
    vkCmdSetScissor(commands, 0, 1, &scissor);
}

void RenderCommandEncoder::recordDraw(const Draw& draw, const Draw* previous) const
{
    const VkCommandBuffer commands = m_commandBuffer.vulkan().commandBuffer;
    const GraphicsPipeline& pipeline = *draw.pipeline;
    if (previous == nullptr || previous->pipeline != draw.pipeline) {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.vulkan().pipeline());
    }
    const bool hasDepth = m_descriptor.depthAttachment.has_value();
    // Depth testing is on only when there is a depth attachment and the test could reject a
    // fragment or write depth, which rules out compare always with writes off. Writes need the
    // test on, because Vulkan writes depth only while the test is enabled.
    const bool testsDepth =
        hasDepth && !(draw.depthStencil.depthCompareFunction == CompareFunction::always &&
                      !draw.depthStencil.isDepthWriteEnabled);
    // Every draw sets its own dynamic state, even when the pipeline stays bound, because each draw
    // carries its own copy of the encoder state.
    vkCmdSetCullMode(commands, vulkanCullMode(draw.cullMode));
    vkCmdSetDepthTestEnable(commands, testsDepth ? VK_TRUE : VK_FALSE);
    vkCmdSetDepthWriteEnable(
        commands, testsDepth && draw.depthStencil.isDepthWriteEnabled ? VK_TRUE : VK_FALSE);
    vkCmdSetDepthCompareOp(commands,
                           vulkanCompareOperation(draw.depthStencil.depthCompareFunction));
    // Bias is enabled when any of its three values is nonzero. vkCmdSetDepthBias takes the
    // constant factor, then the clamp, then the slope, which explains the argument order.
    const bool biased =
        draw.depthBias != 0.0f || draw.depthBiasSlopeScale != 0.0f || draw.depthBiasClamp != 0.0f;
    vkCmdSetDepthBiasEnable(commands, biased ? VK_TRUE : VK_FALSE);
    vkCmdSetDepthBias(commands, draw.depthBias, draw.depthBiasClamp, draw.depthBiasSlopeScale);

    // Resources are pushed for each draw into the pipeline's one set. Textures are described in
    // the shader-read layout that beginCommand requested.
    m_commandBuffer.vulkan().pushDescriptorSet(
        VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.vulkan().layout(), pipeline.bindings(),
        [&draw](std::uint32_t index) { return draw.bindings.at(index).resources(); },
        [](Texture&) { return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL; });
    if (draw.indexBuffer != nullptr) {
        vkCmdBindIndexBuffer(commands, draw.indexBuffer->vulkan().buffer, draw.indexBufferOffset,
                             VK_INDEX_TYPE_UINT32);
        // firstIndex is 0 because the offset was already passed to vkCmdBindIndexBuffer;
        // baseVertex is added to every index.
        vkCmdDrawIndexed(commands, draw.count, draw.instanceCount, 0, draw.baseVertex,
                         draw.baseInstance);
    } else {
        vkCmdDraw(commands, draw.count, draw.instanceCount, draw.first, draw.baseInstance);
    }
}

} // namespace platform::gpu
