/*
 * Checks a graphics pipeline description and builds its Vulkan pipeline for dynamic rendering,
 * with no render pass object. make rejects a missing device, an unusable shader stage or an
 * attachment format of the wrong kind. It then makes the layout through PipelineObjects and keeps
 * the bindings and attachment formats, which RenderCommandEncoder checks against each pass and
 * draw. The fixed state leaves viewport, scissor, culling, depth test and depth bias to be set
 * while recording. makeEach builds many descriptions at once.
 */
#include "platform/gpu/GraphicsPipeline.h"

#include "platform/core/ParallelRuns.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/ShaderModule.h"

#include "DeviceVulkan.h"
#include "PipelineObjects.h"
#include "VulkanFormats.h"
#include "VulkanObjects.h"

#include <array>

namespace platform::gpu {

namespace {

// Blend factors missing from the table become VK_BLEND_FACTOR_ONE.
constexpr Translation<BlendFactor, VkBlendFactor, 4> vulkanBlendFactor{
    {{BlendFactor::zero, VK_BLEND_FACTOR_ZERO},
     {BlendFactor::one, VK_BLEND_FACTOR_ONE},
     {BlendFactor::sourceAlpha, VK_BLEND_FACTOR_SRC_ALPHA},
     {BlendFactor::oneMinusSourceAlpha, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA}},
    VK_BLEND_FACTOR_ONE};

// A stage is usable only when the module exists, was made for that stage and has the named entry
// point.
bool isUsableStage(const std::shared_ptr<ShaderModule>& module, ShaderStage stage,
                   const std::string& entryPoint)
{
    return module != nullptr && module->stage() == stage && module->hasEntryPoint(entryPoint);
}

} // namespace

GraphicsPipeline::GraphicsPipeline(std::shared_ptr<Device> device)
    : DeviceObject(std::move(device))
    , m_objects(std::make_unique<PipelineObjects>())
{
}

GraphicsPipeline::~GraphicsPipeline() = default;

std::shared_ptr<GraphicsPipeline>
GraphicsPipeline::make(const std::shared_ptr<Device>& device,
                       const GraphicsPipelineDescriptor& descriptor)
{
    if (device == nullptr ||
        !isUsableStage(descriptor.vertexShader, ShaderStage::vertex, descriptor.vertexEntryPoint)) {
        return nullptr;
    }
    const bool hasFragment = descriptor.fragmentShader != nullptr;
    if (hasFragment && !isUsableStage(descriptor.fragmentShader, ShaderStage::fragment,
                                      descriptor.fragmentEntryPoint)) {
        return nullptr;
    }
    // A color attachment may not use a depth format and a depth attachment must use one;
    // isDepthFormat is true only for depth32Float.
    if ((descriptor.colorAttachment && isDepthFormat(descriptor.colorAttachment->pixelFormat)) ||
        (descriptor.depthAttachmentPixelFormat &&
         !isDepthFormat(*descriptor.depthAttachmentPixelFormat))) {
        return nullptr;
    }

    std::shared_ptr<GraphicsPipeline> pipeline(new GraphicsPipeline(device));
    // Both stages see every binding and there are no push constants. makeLayout stores nothing
    // when it fails, so the pipeline dropped here has no handles to destroy.
    if (!pipeline->m_objects->makeLayout(*device, descriptor.bindings,
                                         VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                         0)) {
        return nullptr;
    }
    // appendDraw uses these to refuse any draw whose pass attachments differ in format. An absent
    // format counts as different from any present one.
    pipeline->m_bindings = descriptor.bindings;
    if (descriptor.colorAttachment) {
        pipeline->m_colorPixelFormat = descriptor.colorAttachment->pixelFormat;
    }
    pipeline->m_depthPixelFormat = descriptor.depthAttachmentPixelFormat;

    // Without a fragment shader only the first entry is used, because stageCount below is then 1;
    // the second entry stays zeroed.
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = PipelineObjects::stage(VK_SHADER_STAGE_VERTEX_BIT, *descriptor.vertexShader,
                                       descriptor.vertexEntryPoint);
    if (hasFragment) {
        // PipelineObjects::stage points pName into the descriptor's entry point strings, which
        // outlive the vkCreateGraphicsPipelines call below.
        stages[1] = PipelineObjects::stage(VK_SHADER_STAGE_FRAGMENT_BIT, *descriptor.fragmentShader,
                                           descriptor.fragmentEntryPoint);
    }

    // Every pipeline draws filled triangle lists into one viewport and scissor set per pass,
    // with one sample per pixel; depth is tested as each draw sets it.
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    // No vertex bindings or attributes are declared, which matches recordDraw binding no vertex
    // buffers.
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rasterization{};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    // The front faces CullMode names: clockwise as they appear in the picture.
    rasterization.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rasterization.lineWidth = 1.0f;
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Depth test, write and compare operation are dynamic. The depth bounds test stays off, with
    // its range set to the full 0 to 1.
    depthStencil.maxDepthBounds = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                     VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Without a color attachment, colorFormat stays VK_FORMAT_UNDEFINED and both attachment counts
    // below are zero, so neither blendAttachment nor colorFormat is read.
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    if (descriptor.colorAttachment) {
        const ColorAttachmentPipelineDescriptor& color = *descriptor.colorAttachment;
        colorFormat = vulkanFormat(color.pixelFormat);
        // The factors are filled in even when blending is off, in which case Vulkan ignores them.
        // Color and alpha both add the source and destination terms.
        blendAttachment.blendEnable = color.isBlendingEnabled ? VK_TRUE : VK_FALSE;
        blendAttachment.srcColorBlendFactor = vulkanBlendFactor(color.sourceRGBBlendFactor);
        blendAttachment.dstColorBlendFactor = vulkanBlendFactor(color.destinationRGBBlendFactor);
        blendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
        blendAttachment.srcAlphaBlendFactor = vulkanBlendFactor(color.sourceAlphaBlendFactor);
        blendAttachment.dstAlphaBlendFactor = vulkanBlendFactor(color.destinationAlphaBlendFactor);
        blendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.attachmentCount = descriptor.colorAttachment ? 1 : 0;
    colorBlend.pAttachments = &blendAttachment;

    // RenderCommandEncoder sets these: viewport and scissor once per pass in beginRendering, and
    // the rest before every draw in recordDraw.
    constexpr std::array dynamicStates{
        VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_CULL_MODE,          VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
        VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,  VK_DYNAMIC_STATE_DEPTH_BIAS,
    };
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = descriptor.colorAttachment ? 1 : 0;
    rendering.pColorAttachmentFormats = &colorFormat;
    rendering.depthAttachmentFormat = descriptor.depthAttachmentPixelFormat
                                          ? vulkanFormat(*descriptor.depthAttachmentPixelFormat)
                                          : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    // Giving the attachment formats through pNext, with no render pass, is what lets this pipeline
    // run inside vkCmdBeginRendering.
    info.pNext = &rendering;
    info.stageCount = hasFragment ? 2 : 1;
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = pipeline->m_objects->layout();
    VkPipeline created = VK_NULL_HANDLE;
    // The pipeline cache is optional; with VK_NULL_HANDLE, Vulkan builds the pipeline without one.
    const VkPipelineCache cache = descriptor.pipelineCache != nullptr
                                      ? descriptor.pipelineCache->vulkan().cache
                                      : VK_NULL_HANDLE;
    // On failure, the layouts already made are destroyed together with the dropped pipeline's
    // PipelineObjects.
    if (vkCreateGraphicsPipelines(device->vulkan().device, cache, 1, &info, nullptr, &created) !=
        VK_SUCCESS) {
        return nullptr;
    }
    pipeline->m_objects->adoptPipeline(created);
    return pipeline;
}

// Each descriptor is built by its own call. Every call writes only its own element, so the results
// keep the descriptors' order and a descriptor that fails leaves nullptr at its index.
std::vector<std::shared_ptr<GraphicsPipeline>>
GraphicsPipeline::makeEach(const std::shared_ptr<Device>& device,
                           std::span<const GraphicsPipelineDescriptor> descriptors)
{
    std::vector<std::shared_ptr<GraphicsPipeline>> pipelines(descriptors.size());
    runEachInParallel(descriptors.size(), [&](std::size_t index) {
        pipelines[index] = make(device, descriptors[index]);
    });
    return pipelines;
}

} // namespace platform::gpu
