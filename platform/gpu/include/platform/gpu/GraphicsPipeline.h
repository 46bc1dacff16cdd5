#pragma once

// A graphics pipeline for dynamic rendering: a vertex shader, an optional fragment shader, the
// formats of the pass's attachments, colour blending and the resource bindings both stages
// share. Vertex stages fetch their records from storage buffers by vertex and instance index,
// so there is no vertex input state. Viewport, scissor, culling, depth test and depth bias are
// set per draw on the render command encoder.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/gpu/ResourceBinding.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::gpu {

class Device;
class PipelineCache;
class PipelineObjects;
class ShaderModule;

enum class BlendFactor {
    zero,
    one,
    sourceAlpha,
    oneMinusSourceAlpha,
};

struct ColorAttachmentPipelineDescriptor {
    PixelFormat pixelFormat = PixelFormat::bgra8Unorm;
    // colour = source × sourceRGB + destination × destinationRGB, alpha likewise.
    bool isBlendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = BlendFactor::one;
    BlendFactor destinationRGBBlendFactor = BlendFactor::zero;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::one;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::zero;
};

struct GraphicsPipelineDescriptor {
    std::shared_ptr<ShaderModule> vertexShader;
    std::string vertexEntryPoint = "main";
    // None for a depth-only pass.
    std::shared_ptr<ShaderModule> fragmentShader;
    std::string fragmentEntryPoint = "main";
    std::optional<ColorAttachmentPipelineDescriptor> colorAttachment;
    std::optional<PixelFormat> depthAttachmentPixelFormat;
    // Visible to both stages.
    std::vector<ResourceBinding> bindings;
    // The cache the driver's compilation is looked up in and added to, when given.
    std::shared_ptr<PipelineCache> pipelineCache;
};

class GraphicsPipeline : public DeviceObject<GraphicsPipeline> {
public:
    // None when a shader is missing, of the wrong stage or lacks its entry point, the formats
    // do not fit their attachments, the bindings repeat an index, or Vulkan refuses.
    static std::shared_ptr<GraphicsPipeline> make(const std::shared_ptr<Device>& device,
                                                  const GraphicsPipelineDescriptor& descriptor);
    // One pipeline for each descriptor, in their order, each as make gives it (none for one
    // that cannot be made). The driver compiles a pipeline's shaders on the thread that asks
    // for it, so several are made at once, each on a thread of its own, all joined before this
    // returns.
    static std::vector<std::shared_ptr<GraphicsPipeline>>
    makeEach(const std::shared_ptr<Device>& device,
             std::span<const GraphicsPipelineDescriptor> descriptors);

    ~GraphicsPipeline();

    const std::vector<ResourceBinding>& bindings() const { return m_bindings; }
    const std::optional<PixelFormat>& colorPixelFormat() const { return m_colorPixelFormat; }
    const std::optional<PixelFormat>& depthPixelFormat() const { return m_depthPixelFormat; }

    // The Vulkan objects behind the pipeline, for this layer's own sources: the type is defined
    // only there.
    const PipelineObjects& vulkan() const { return *m_objects; }

private:
    explicit GraphicsPipeline(std::shared_ptr<Device> device);

    std::unique_ptr<PipelineObjects> m_objects;
    std::vector<ResourceBinding> m_bindings;
    std::optional<PixelFormat> m_colorPixelFormat;
    std::optional<PixelFormat> m_depthPixelFormat;
};

} // namespace platform::gpu
