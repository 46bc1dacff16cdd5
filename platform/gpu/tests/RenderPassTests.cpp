/*
 * Renders into 8 × 8 targets through the GPU layer and reads the pixels back to pin down its
 * conventions. The tests cover clip-space y pointing up with row 0 at the top, front faces being
 * clockwise in the picture, depth testing with alpha blending, a later pass sampling an earlier
 * pass's output, invalid draws failing the command buffer, and the order of pipelines made in
 * parallel. The fixture compiles test GLSL at run time and builds a coloured pipeline whose
 * vertices come from a storage buffer at binding 0. Its helpers record a draw into a cleared
 * target, commit, wait and read back the first level.
 */
#include "GPUTestFixture.h"
#include "TestShaders.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Texture.h"

#include <array>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

using namespace platform::gpu;

namespace {

// One vertex is a clip-space position with w = 1 and an RGBA colour: eight floats, or 32 bytes,
// uploaded as raw bytes to the buffer at binding 0.
struct Corner {
    std::array<float, 4> position;
    std::array<float, 4> color;
};

class RenderPassTest : public GPUTestFixture {
protected:
    std::shared_ptr<ShaderModule> compile(std::string_view shaderFileName, ShaderStage stage)
    {
        const SpirvCompilation compilation =
            compileGLSL(testShaderSource(shaderFileName), stage, shaderFileName);
        // EXPECT rather than ASSERT, so a failed compile still returns. Its empty words then give
        // a null module, as the module tests show.
        EXPECT_TRUE(compilation.succeeded()) << compilation.diagnostics;
        return m_device->makeShaderModule(compilation.words, stage);
    }

    enum class Blending { none, sourceAlphaOver };

    std::shared_ptr<GraphicsPipeline> coloredPipeline(std::optional<PixelFormat> depth,
                                                      Blending blending = Blending::none)
    {
        GraphicsPipelineDescriptor descriptor;
        descriptor.vertexShader = compile("ColoredCorners.vert.glsl", ShaderStage::vertex);
        descriptor.fragmentShader = compile("InterpolatedColor.frag.glsl", ShaderStage::fragment);
        ColorAttachmentPipelineDescriptor color;
        color.pixelFormat = PixelFormat::bgra8Unorm;
        // Source-alpha-over gives colour = source × alpha + destination × (1 − alpha). With alpha
        // 0.5, blue over green gives blue and green each 255 × 0.5 ≈ 128.
        if (blending == Blending::sourceAlphaOver) {
            color.isBlendingEnabled = true;
            color.sourceRGBBlendFactor = BlendFactor::sourceAlpha;
            color.destinationRGBBlendFactor = BlendFactor::oneMinusSourceAlpha;
            color.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
        }
        descriptor.colorAttachment = color;
        descriptor.depthAttachmentPixelFormat = depth;
        // Binding 0 is where drawIntoClearedTarget and the tests bind the vertex buffer.
        descriptor.bindings = {{0, BindingKind::storageBuffer}};
        auto pipeline = GraphicsPipeline::make(m_device, descriptor);
        EXPECT_NE(pipeline, nullptr);
        return pipeline;
    }

    std::shared_ptr<Texture> target(PixelFormat format,
                                    TextureUsage usage = TextureUsage::renderTarget)
    {
        TextureDescriptor descriptor;
        descriptor.pixelFormat = format;
        descriptor.width = 8;
        descriptor.height = 8;
        descriptor.usage = usage;
        return m_device->makeTexture(descriptor);
    }

    // A pass that clears texture to clearColor first and keeps what it draws.
    static RenderPassDescriptor clearingPass(std::shared_ptr<Texture> texture,
                                             ClearColor clearColor)
    {
        RenderPassDescriptor pass;
        pass.colorAttachment = RenderPassColorAttachmentDescriptor{
            std::move(texture), nullptr, LoadAction::clear, StoreAction::store, clearColor};
        return pass;
    }

    // Commits the command buffer, waits for it and reads back the first level of texture;
    // empty when either fails.
    std::vector<std::byte> finishAndRead(CommandBuffer& commandBuffer, Texture& texture)
    {
        // On failure, the empty result fails each caller's size check of 8 × 8 × 4 = 256 bytes
        // before any pixel is indexed.
        if (!commandBuffer.commit()) {
            ADD_FAILURE() << "the command buffer was not committed";
            return {};
        }
        commandBuffer.waitUntilCompleted();
        // readBack gives no value when it fails, and that becomes the same empty vector.
        return m_queue->readBack(texture, 0, 0).value_or(std::vector<std::byte>{});
    }

    // Draws the first count vertices with pipeline into a new 8 × 8 target cleared to
    // clearColor, and reads it back.
    std::vector<std::byte> drawIntoClearedTarget(GraphicsPipeline& pipeline, Buffer& vertices,
                                                 std::uint32_t count, ClearColor clearColor,
                                                 CullMode cullMode = CullMode::none)
    {
        // bgra8Unorm matches the colour format that coloredPipeline declares.
        auto color = target(PixelFormat::bgra8Unorm);
        auto commandBuffer = m_queue->makeCommandBuffer();
        auto encoder = RenderCommandEncoder::make(*commandBuffer, clearingPass(color, clearColor));
        if (encoder == nullptr) {
            ADD_FAILURE() << "the pass could not be begun";
            return {};
        }
        encoder->setRenderPipelineState(pipeline);
        encoder->setCullMode(cullMode);
        encoder->setBuffer(vertices, 0, 0);
        encoder->drawPrimitives(0, count);
        encoder->endEncoding();
        return finishAndRead(*commandBuffer, *color);
    }

    std::shared_ptr<Buffer> corners(const std::vector<Corner>& list)
    {
        return m_device->makeBuffer(std::as_bytes(std::span(list)));
    }

    // The blue, green, red, alpha bytes of a pixel of an 8 × 8 BGRA texture.
    static std::array<int, 4> pixel(const std::vector<std::byte>& pixels, int x, int y)
    {
        // Rows are taken as tightly packed at 8 × 4 = 32 bytes. For example, x = 3, y = 7 starts
        // at (7 × 8 + 3) × 4 = 236.
        const std::size_t offset = (static_cast<std::size_t>(y) * 8 + x) * 4;
        return {static_cast<int>(pixels[offset]), static_cast<int>(pixels[offset + 1]),
                static_cast<int>(pixels[offset + 2]), static_cast<int>(pixels[offset + 3])};
    }
};

// A quad as two triangles at depth z with one colour.
std::vector<Corner> quad(float left, float bottom, float right, float top, float z,
                         std::array<float, 4> color)
{
    // Both triangles start left-bottom, right-bottom, right-top, which with y up is
    // counterclockwise in the picture. By the cull-mode test below, that makes them back faces.
    return {{{left, bottom, z, 1}, color}, {{right, bottom, z, 1}, color},
            {{right, top, z, 1}, color},   {{left, bottom, z, 1}, color},
            {{right, top, z, 1}, color},   {{left, top, z, 1}, color}};
}

} // namespace

TEST_F(RenderPassTest, ClipSpaceYIsUpAndTheFirstRowIsTheTop)
{
    auto pipeline = coloredPipeline(std::nullopt);
    // Red over the upper half of clip space only.
    auto vertices = corners(quad(-1, 0, 1, 1, 0.5f, {1, 0, 0, 1}));
    // The blue clear makes the undrawn half read BGRA 255, 0, 0, 255, while the red quad reads 0,
    // 0, 255, 255.
    const auto pixels = drawIntoClearedTarget(*pipeline, *vertices, 6, {0, 0, 1, 1});
    ASSERT_EQ(pixels.size(), 8u * 8 * 4);
    EXPECT_EQ(pixel(pixels, 3, 0), (std::array<int, 4>{0, 0, 255, 255})) << "top row is red";
    EXPECT_EQ(pixel(pixels, 3, 7), (std::array<int, 4>{255, 0, 0, 255})) << "bottom row is clear";
}

TEST_F(RenderPassTest, CullModesNameFrontFacesByTheirClockwiseWindingInThePicture)
{
    auto pipeline = coloredPipeline(std::nullopt);
    // Top left, top right, bottom left: clockwise as it appears in the picture.
    const std::array<float, 4> red{1, 0, 0, 1};
    // The triangle covers the upper-left half, where y ≥ x in clip space. Pixel (1, 1) has its
    // centre near (−0.625, 0.625), which is inside it.
    auto vertices =
        corners({{{-1, 1, 0.5f, 1}, red}, {{1, 1, 0.5f, 1}, red}, {{-1, -1, 0.5f, 1}, red}});
    for (const auto& [cullMode, drawn] :
         {std::pair{CullMode::none, true}, std::pair{CullMode::front, false},
          std::pair{CullMode::back, true}}) {
        // Only CullMode::front removes this clockwise triangle, so clockwise is what the layer
        // calls front. Index 2 of a pixel is its red byte.
        const auto pixels = drawIntoClearedTarget(*pipeline, *vertices, 3, {0, 0, 0, 1}, cullMode);
        ASSERT_EQ(pixels.size(), 8u * 8 * 4);
        EXPECT_EQ(pixel(pixels, 1, 1)[2], drawn ? 255 : 0) << static_cast<int>(cullMode);
    }
}

TEST_F(RenderPassTest, DepthTestKeepsTheNearerSurfaceAndBlendingMixes)
{
    auto opaque = coloredPipeline(PixelFormat::depth32Float);
    auto blended = coloredPipeline(PixelFormat::depth32Float, Blending::sourceAlphaOver);
    auto color = target(PixelFormat::bgra8Unorm);
    auto depth = target(PixelFormat::depth32Float);
    auto lessEqualWrites = DepthStencilState::make(m_device, {CompareFunction::lessEqual, true});
    auto lessEqualReadOnly = DepthStencilState::make(m_device, {CompareFunction::lessEqual, false});

    // Vertices 0–11 are the near quad then the far quad, and 12–17 are the glass, matching the two
    // drawPrimitives calls.
    std::vector<Corner> list = quad(-1, -1, 1, 1, 0.3f, {0, 1, 0, 1}); // near, green
    const auto far = quad(-1, -1, 1, 1, 0.7f, {1, 0, 0, 1});           // far, red
    const auto glass = quad(-1, -1, 0, 1, 0.1f, {0, 0, 1, 0.5f});      // nearest, half blue
    list.insert(list.end(), far.begin(), far.end());
    list.insert(list.end(), glass.begin(), glass.end());
    auto vertices = corners(list);

    auto commandBuffer = m_queue->makeCommandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{
        color, nullptr, LoadAction::clear, StoreAction::store, {0, 0, 0, 1}};
    pass.depthAttachment =
        RenderPassDepthAttachmentDescriptor{depth, LoadAction::clear, StoreAction::dontCare, 1.0};
    auto encoder = RenderCommandEncoder::make(*commandBuffer, pass);
    ASSERT_NE(encoder, nullptr);
    encoder->setRenderPipelineState(*opaque);
    encoder->setDepthStencilState(*lessEqualWrites);
    encoder->setBuffer(*vertices, 0, 0);
    // The near quad, drawn first, writes depth 0.3, so the far quad at 0.7 fails lessEqual
    // everywhere.
    encoder->drawPrimitives(0, 12);
    encoder->setRenderPipelineState(*blended);
    // The glass at 0.1 passes against 0.3 but, being read-only, leaves the depth buffer unchanged.
    // It spans clip x −1 to 0, which is pixel columns 0 to 3.
    encoder->setDepthStencilState(*lessEqualReadOnly);
    encoder->drawPrimitives(12, 6);
    encoder->endEncoding();

    const auto pixels = finishAndRead(*commandBuffer, *color);
    ASSERT_EQ(pixels.size(), 8u * 8 * 4);
    EXPECT_EQ(pixel(pixels, 6, 4), (std::array<int, 4>{0, 255, 0, 255})) << "green in front";
    const auto mixed = pixel(pixels, 1, 4);
    // Green under half-alpha blue gives blue and green of 127.5 each, so either rounding passes
    // with a tolerance of 1. Red stays 0.
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_NEAR(mixed[1], 128, 1);
    EXPECT_EQ(mixed[2], 0);
}

TEST_F(RenderPassTest, APassSamplesWhatAnEarlierPassRenderedTopRowFirst)
{
    auto first =
        target(PixelFormat::bgra8Unorm, TextureUsage::renderTarget | TextureUsage::shaderRead);
    auto second = target(PixelFormat::bgra8Unorm);
    auto vertices = corners(quad(-1, 0, 1, 1, 0.5f, {1, 1, 0, 1}));
    auto fill = coloredPipeline(std::nullopt);

    GraphicsPipelineDescriptor copyDescriptor;
    copyDescriptor.vertexShader = compile("FullScreenTriangle.vert.glsl", ShaderStage::vertex);
    copyDescriptor.fragmentShader = compile("SampledTexture.frag.glsl", ShaderStage::fragment);
    copyDescriptor.colorAttachment = ColorAttachmentPipelineDescriptor{};
    // Indices 1 and 2 are the ones setTexture and setSampler use below.
    copyDescriptor.bindings = {{1, BindingKind::sampledTexture}, {2, BindingKind::sampler}};
    auto copy = GraphicsPipeline::make(m_device, copyDescriptor);
    ASSERT_NE(copy, nullptr);
    auto nearest = m_device->makeSampler({});

    auto commandBuffer = m_queue->makeCommandBuffer();
    auto encoder = RenderCommandEncoder::make(*commandBuffer, clearingPass(first, {0, 0, 0, 1}));
    encoder->setRenderPipelineState(*fill);
    encoder->setBuffer(*vertices, 0, 0);
    encoder->drawPrimitives(0, 6);
    encoder->endEncoding();

    RenderPassDescriptor secondPass;
    // Only the texture is set, and the attachment's other settings keep their defaults.
    secondPass.colorAttachment.emplace().texture = second;
    encoder = RenderCommandEncoder::make(*commandBuffer, secondPass);
    encoder->setRenderPipelineState(*copy);
    encoder->setTexture(*first, 1);
    encoder->setSampler(*nearest, 2);
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();

    const auto pixels = finishAndRead(*commandBuffer, *second);
    ASSERT_EQ(pixels.size(), 8u * 8 * 4);
    // The yellow upper rows of the source read BGRA 0, 255, 255, 255 in row 1 of the copy, and row
    // 6 stays black, so sampling does not flip rows between passes.
    EXPECT_EQ(pixel(pixels, 2, 1), (std::array<int, 4>{0, 255, 255, 255}));
    EXPECT_EQ(pixel(pixels, 2, 6), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(RenderPassTest, InvalidDrawsFailTheCommandBuffer)
{
    auto withDepth = coloredPipeline(PixelFormat::depth32Float);
    auto vertices = corners(quad(-1, -1, 1, 1, 0.5f, {1, 1, 1, 1}));
    // Each case records into a fresh pass with a colour attachment only. It counts only if commit
    // refuses and the status is failed.
    const auto failedAfter = [&](const std::function<void(RenderCommandEncoder&)>& record) {
        auto commandBuffer = m_queue->makeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachment.emplace().texture = target(PixelFormat::bgra8Unorm);
        auto encoder = RenderCommandEncoder::make(*commandBuffer, pass);
        record(*encoder);
        encoder->endEncoding();
        return !commandBuffer->commit() && commandBuffer->status() == CommandBufferStatus::failed;
    };
    EXPECT_TRUE(failedAfter([&](RenderCommandEncoder& encoder) { encoder.drawPrimitives(0, 3); }))
        << "no pipeline";
    EXPECT_TRUE(failedAfter([&](RenderCommandEncoder& encoder) {
        encoder.setRenderPipelineState(*withDepth);
        encoder.setBuffer(*vertices, 0, 0);
        encoder.drawPrimitives(0, 3);
    })) << "the pipeline expects a depth attachment the pass lacks";
    auto noDepth = coloredPipeline(std::nullopt);
    EXPECT_TRUE(failedAfter([&](RenderCommandEncoder& encoder) {
        encoder.setRenderPipelineState(*noDepth);
        encoder.drawPrimitives(0, 3);
    })) << "the vertex buffer is not bound";
    EXPECT_TRUE(failedAfter([&](RenderCommandEncoder& encoder) {
        encoder.setRenderPipelineState(*noDepth);
        encoder.setBuffer(*vertices, 0, 0);
        // The index offset leaves only the buffer's last 8 bytes for three indices.
        encoder.drawIndexedPrimitives(3, *vertices, vertices->length() - 8);
    })) << "the indices run past the index buffer";

    auto commandBuffer = m_queue->makeCommandBuffer();
    // An empty pass descriptor yields no encoder and already fails the command buffer, before any
    // commit.
    EXPECT_EQ(RenderCommandEncoder::make(*commandBuffer, {}), nullptr) << "no attachment";
    EXPECT_EQ(commandBuffer->status(), CommandBufferStatus::failed);
}

TEST_F(RenderPassTest, PipelinesMadeTogetherComeBackInTheOrderOfTheirDescriptors)
{
    EXPECT_TRUE(GraphicsPipeline::makeEach(m_device, {}).empty());

    GraphicsPipelineDescriptor colored;
    colored.vertexShader = compile("ColoredCorners.vert.glsl", ShaderStage::vertex);
    colored.fragmentShader = compile("InterpolatedColor.frag.glsl", ShaderStage::fragment);
    colored.colorAttachment = ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm};
    colored.bindings = {{0, BindingKind::storageBuffer}};
    GraphicsPipelineDescriptor depthOnly;
    depthOnly.vertexShader = compile("Point.vert.glsl", ShaderStage::vertex);
    depthOnly.depthAttachmentPixelFormat = PixelFormat::depth32Float;
    // A depth format is no colour attachment's: this one cannot be made.
    GraphicsPipelineDescriptor refused = colored;
    refused.colorAttachment = ColorAttachmentPipelineDescriptor{PixelFormat::depth32Float};
    // More descriptors than threads, so that threads take several each.
    const std::array kinds{&colored, &depthOnly, &refused};
    std::vector<GraphicsPipelineDescriptor> descriptors;
    // hardware_concurrency may be 0, in which case 3 descriptors are made. Index modulo 3 picks
    // the kind, so indices 2, 5, 8 and so on are the refused ones.
    for (std::size_t index = 0; index < 2 * std::thread::hardware_concurrency() + 3; ++index) {
        descriptors.push_back(*kinds[index % kinds.size()]);
    }

    const auto pipelines = GraphicsPipeline::makeEach(m_device, descriptors);
    ASSERT_EQ(pipelines.size(), descriptors.size());
    for (std::size_t index = 0; index < pipelines.size(); ++index) {
        const GraphicsPipelineDescriptor* kind = kinds[index % kinds.size()];
        if (kind == &refused) {
            EXPECT_EQ(pipelines[index], nullptr) << index;
            continue;
        }
        ASSERT_NE(pipelines[index], nullptr) << index;
        // The depth-only kind has no colour attachment, so its colour format is empty.
        EXPECT_EQ(pipelines[index]->colorPixelFormat(),
                  kind == &colored ? std::optional(PixelFormat::bgra8Unorm) : std::nullopt);
        EXPECT_EQ(pipelines[index]->depthPixelFormat(), kind->depthAttachmentPixelFormat);
    }
    // A pipeline made on another thread draws as one made here.
    const auto red = corners(quad(-1, -1, 1, 1, 0, {1, 0, 0, 1}));
    // Index 3 is of the coloured kind, since 3 % 3 is 0.
    const auto pixels =
        drawIntoClearedTarget(*pipelines[kinds.size()], *red, 6, ClearColor{0, 0, 0, 1});
    ASSERT_FALSE(pixels.empty());
    // This is red over black in BGRA order, at the target's centre.
    EXPECT_EQ(pixel(pixels, 4, 4), (std::array{0, 0, 255, 255}));
}
