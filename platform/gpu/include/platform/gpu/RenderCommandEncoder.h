#pragma once

// Records one render pass into a command buffer. State and resources are set at any time and
// hold for the following draws until replaced, so that draws set once what they share.
// Every pass draws through a viewport of negative height, so that clip space has y up, the
// first row of an attachment is the top of the picture, and a texture coordinate v = 0
// samples the top row; depth runs from 0 to 1.
//
// The draws are recorded when the pass ends: only then does the layer know every texture the
// pass samples, which it moves into the shader-read layout before the pass begins. A texture
// may not be sampled in the pass that renders into it. An invalid call (no pipeline, a
// missing or mismatched binding, a range outside a buffer, a pipeline whose formats differ
// from the pass's attachments) marks the command buffer failed and makes the encoder inert.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/Forward.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/ResourceBinding.h"

namespace platform::gpu {

// Front faces are the triangles that run clockwise as they appear in the picture.
enum class CullMode {
    none,
    front,
    back,
};

class RenderCommandEncoder {
public:
    // None, with the command buffer marked failed, when the command buffer is not recording
    // or the attachments are unusable: none at all, both a texture and a drawable, a texture
    // without render-target usage or with the wrong kind of format, or sizes that differ.
    static std::unique_ptr<RenderCommandEncoder> make(CommandBuffer& commandBuffer,
                                                      const RenderPassDescriptor& descriptor);

    // Ends the encoding if that has not happened yet.
    ~RenderCommandEncoder();
    RenderCommandEncoder(const RenderCommandEncoder&) = delete;
    RenderCommandEncoder& operator=(const RenderCommandEncoder&) = delete;

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }

    void setRenderPipelineState(GraphicsPipeline& pipeline);
    // Until set: compare always, no depth writes.
    void setDepthStencilState(const DepthStencilState& state);
    // Until set: no culling.
    void setCullMode(CullMode cullMode);
    // Until set: no bias. The clamp is dropped on a device that cannot clamp a bias.
    void setDepthBias(float depthBias, float slopeScale, float clamp);

    // Bindings of descriptor set 0 by binding number, shared by both stages.
    void setBuffer(Buffer& buffer, std::uint64_t offset, std::uint32_t index);
    void setTexture(Texture& texture, std::uint32_t index);
    void setSampler(Sampler& sampler, std::uint32_t index);

    // Triangles from consecutive vertex indices.
    void drawPrimitives(std::uint32_t vertexStart, std::uint32_t vertexCount,
                        std::uint32_t instanceCount = 1, std::uint32_t baseInstance = 0);
    // Triangles from 32-bit indices.
    void drawIndexedPrimitives(std::uint32_t indexCount, Buffer& indexBuffer,
                               std::uint64_t indexBufferOffset, std::uint32_t instanceCount = 1,
                               std::int32_t baseVertex = 0, std::uint32_t baseInstance = 0);

    void endEncoding();

private:
    struct Binding {
        std::shared_ptr<Buffer> buffer;
        std::uint64_t offset = 0;
        std::shared_ptr<Texture> texture;
        std::shared_ptr<Sampler> sampler;

        BoundResources resources() const
        {
            return {buffer.get(), offset, texture.get(), 0, sampler.get()};
        }
    };
    struct Draw {
        std::shared_ptr<GraphicsPipeline> pipeline;
        DepthStencilDescriptor depthStencil;
        CullMode cullMode = CullMode::none;
        float depthBias = 0;
        float depthBiasSlopeScale = 0;
        float depthBiasClamp = 0;
        std::map<std::uint32_t, Binding> bindings;
        std::shared_ptr<Buffer> indexBuffer;
        std::uint64_t indexBufferOffset = 0;
        std::uint32_t count = 0; // vertices or indices
        std::uint32_t first = 0; // first vertex; unused when indexed
        std::int32_t baseVertex = 0;
        std::uint32_t instanceCount = 1;
        std::uint32_t baseInstance = 0;
    };

    RenderCommandEncoder(CommandBuffer& commandBuffer, const RenderPassDescriptor& descriptor,
                         std::uint32_t width, std::uint32_t height);

    bool isEncoding() const;
    void fail();
    // Checks the current state against its pipeline and appends the draw.
    void appendDraw(Draw draw);
    // The steps of endEncoding. Orders the pass after everything recorded before it, moves
    // every texture it touches into the one layout that texture keeps for the whole pass, and
    // has the command buffer keep what the draws use.
    void beginCommand();
    // Makes the drawable's image a colour attachment once the submission has it.
    void acquireDrawable(const std::shared_ptr<Drawable>& drawable);
    void beginRendering(const Drawable* drawable);
    void recordDraw(const Draw& draw, const Draw* previous) const;

    CommandBuffer& m_commandBuffer;
    RenderPassDescriptor m_descriptor;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_ended = false;
    Draw m_state;
    std::vector<Draw> m_draws;
};

} // namespace platform::gpu
