/*
 * Builds the renderer from a device, a world and a mesh vault, and draws each frame as a chain of
 * passes. The chain is a shadow map redrawn when its casters change, an optional depth pre-pass,
 * and the HDR scene of sky, terrain, meshes and water. A half-size bloom and light-shaft pass and
 * a composite into the window image or a capture texture follow. make prepares the shader library,
 * depth states, samplers, shadow map, pipelines, baked geometry, grouped mesh indices and
 * frame-slot buffers in turn, and fails whole on any failure. Each frame takes a frame slot and
 * writes that slot's lights, instances and uniforms, and the passes after it read those records
 * back from the slot's shared buffers.
 */
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/FrameTiming.h"

#include "engine/render/ShaderProgram.h"
#include "engine/render/materials/StartupCache.h"
#include "engine/render/materials/VollaryPBRAndIBLBank.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/FrameSlots.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include "BakedGeometry.h"
#include "FrameUniforms.h"
#include "InstancePacking.h"
#include "InstanceVisibility.h"
#include "InstanceWindows.h"
#include "NumberAtlas.h"
#include "PixelConversion.h"
#include "PostPassReach.h"
#include "ProjectionGroups.h"
#include "ShaderLibrary.h"
#include "ShadowCasters.h"
#include "WindowFrameTap.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>

using namespace platform::gpu;

namespace {

// The shadow map is a square depth texture of this side, drawn from the sun's lightViewProj.
constexpr std::uint32_t shadowMapSide = 2048;
// Names the start-up cache entry that holds the driver's pipeline data; the key built in make
// decides whether stored data belongs to this source and device.
constexpr std::string_view pipelineCacheEntry = "pipeline-cache";
// Bumped whenever the pipelines' descriptions change; the driver's data depends on them.
constexpr std::string_view pipelineTableVersion = "renderer pipelines 7";
// The largest stored pipeline cache make asks StartupCache::read for: 256 << 20 bytes, 256 MiB.
constexpr std::uint64_t largestStoredPipelineCache = std::uint64_t{256} << 20;
// Every render target is at least 64 pixels a side whatever the drawable or capture asks, so the
// half-size bloom target is never below 32.
constexpr std::int64_t smallestTargetSide = 64;
// The static_assert below pins this product, so a change to the light capacity or to the record's
// layout fails to compile here.
constexpr std::uint64_t pointLightBufferBytes =
    InstancePacking::pointLightCapacity * sizeof(VollaryPointLightGPU);
// Pinned by the assert that follows, so neither the instance capacity nor the record size can
// change alone unnoticed.
constexpr std::uint64_t instanceRingBytes =
    static_cast<std::uint64_t>(VollaryMetal4Renderer::instanceCapacity) *
    sizeof(VollaryInstanceGPU);
static_assert(instanceRingBytes == 344'064);
// Past the ring's last record, room for a whole window: a window bound near the end declares
// more records than the ring has left.
constexpr std::uint64_t instanceRingAllocationBytes =
    instanceRingBytes + std::uint64_t{InstanceWindows::capacity} * sizeof(VollaryInstanceGPU);
static_assert(pointLightBufferBytes == 512);

using ShaderProgram::samplerBinding;
using ShaderProgram::textureBinding;
constexpr std::uint32_t vertexBinding = ShaderProgram::vertexBufferBinding;
constexpr std::uint32_t uniformBinding = ShaderProgram::uniformBufferBinding;
constexpr std::uint32_t instanceBinding = ShaderProgram::instanceBufferBinding;
constexpr std::uint32_t pointLightBinding = ShaderProgram::pointLightBufferBinding;

// Views a vector's records as raw bytes, the form makeBuffer takes for initial contents.
template <class Record> std::span<const std::byte> bytesOf(const std::vector<Record>& records)
{
    return std::as_bytes(std::span(records));
}

// Calls draw(instanceCount, firstInstance) for each window of the count instances from position
// offset of the ring, with that window bound as the vertex stages' instance block.
template <class Draw>
void drawInstanceWindows(RenderCommandEncoder& encoder, Buffer& instanceRing,
                         std::uint64_t offsetAlignment, std::int64_t offset, std::int64_t count,
                         Draw&& draw)
{
    // The windows come from the record size and the device's uniform-buffer offset alignment; each
    // is bound at the instance binding and drawn with its own count and first instance, so one
    // range can take several draws.
    for (const InstanceWindow& window :
         InstanceWindows::covering(offset, count, sizeof(VollaryInstanceGPU), offsetAlignment)) {
        encoder.setBuffer(instanceRing, window.byteOffset, instanceBinding);
        draw(window.count, window.firstInstance);
    }
}

template <class Record> void writeRecords(Buffer& buffer, std::span<const Record> records)
{
    std::memcpy(buffer.contents().data(), records.data(), records.size_bytes());
}

// For the pipelines that read the frame's uniforms and nothing else, the sky's among them.
std::vector<ResourceBinding> uniformsOnly()
{
    return {{uniformBinding, BindingKind::uniformBuffer}};
}

// The bindings of the lit stage, shared by terrain and meshes.
enum class LitGeometry { terrain, instancedMeshes };

// Vertex records go in as a storage buffer, then uniforms and point lights, textures 0, 1, 2 and 4
// (slot 3 stays unbound) and samplers 0 to 2. Only the meshes add the instance block; the terrain
// is drawn without instances.
std::vector<ResourceBinding> litBindings(LitGeometry geometry)
{
    std::vector<ResourceBinding> bindings{{vertexBinding, BindingKind::storageBuffer},
                                          {uniformBinding, BindingKind::uniformBuffer},
                                          {pointLightBinding, BindingKind::uniformBuffer}};
    if (geometry == LitGeometry::instancedMeshes) {
        bindings.push_back({instanceBinding, BindingKind::uniformBuffer});
    }
    // The shadow map, the number atlas, the material array and the sky.
    for (const std::uint32_t slot : {0U, 1U, 2U, 4U}) {
        bindings.push_back({textureBinding(slot), BindingKind::sampledTexture});
    }
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        bindings.push_back({samplerBinding(slot), BindingKind::sampler});
    }
    return bindings;
}

// The uniforms of a frame slot as the frame wrote them.
VollaryGlobalUniforms writtenUniforms(const Buffer& uniformBuffer)
{
    VollaryGlobalUniforms uniforms;
    // Copies back what writeFrameRecords put in the slot's shared buffer, so it gives this frame's
    // values only after that has run for the slot.
    std::memcpy(&uniforms, uniformBuffer.contents().data(), sizeof uniforms);
    return uniforms;
}

// The instances of a frame slot's ring as the frame wrote them.
std::span<const VollaryInstanceGPU> writtenInstances(const Buffer& instanceRingBuffer,
                                                     std::int64_t capacity)
{
    // Covers the whole capacity of the ring, not just this frame's records; callers pick ranges by
    // their batches' offset and count.
    return {reinterpret_cast<const VollaryInstanceGPU*>(instanceRingBuffer.contents().data()),
            static_cast<std::size_t>(capacity)};
}

} // namespace

// Every pipeline the renderer draws with; all are made at start except the many-lights lit stage,
// which waits for the first frame that needs it.
struct VollaryMetal4Renderer::Pipelines {
    std::shared_ptr<GraphicsPipeline> shadowPSO;
    std::shared_ptr<GraphicsPipeline> skyHDRPSO;
    // The depth pre-pass: the lit passes' vertex stages without a fragment stage.
    std::shared_ptr<GraphicsPipeline> terrainDepthPSO;
    std::shared_ptr<GraphicsPipeline> meshInstancedDepthPSO;
    // The lit stage of the terrain and of the meshes, in full and reading one projection of
    // the material, along x, y and z.
    struct LitStage {
        std::shared_ptr<GraphicsPipeline> terrain;
        std::shared_ptr<GraphicsPipeline> meshInstanced;
        std::array<std::shared_ptr<GraphicsPipeline>, projectionAxisCount> meshAlongAxis;
    };
    // Two pipelines, terrain and full mesh stage, plus one per axis: five.
    static constexpr std::size_t litStagePipelineCount = 2 + projectionAxisCount;
    // The lit stage of pipelines made from descriptions in LitStage's order: the terrain's,
    // the full stage's, and each axis's; none when one of them is missing.
    static std::optional<LitStage>
    litStageOf(std::span<const std::shared_ptr<GraphicsPipeline>> made)
    {
        // made must hold exactly five pipelines in LitStage's order: 0 terrain, 1 full mesh stage,
        // 2 to 4 along x, y and z. One null pipeline rejects the whole stage.
        if (made.size() != litStagePipelineCount ||
            std::ranges::any_of(made, [](const auto& pipeline) { return pipeline == nullptr; })) {
            return std::nullopt;
        }
        LitStage stage{made[0], made[1], {}};
        std::ranges::copy(made.subspan(2), stage.meshAlongAxis.begin());
        return stage;
    }

    // For frames with at most InstancePacking::unrolledLightCount point lights.
    LitStage fewLights;
    // For frames with more, which few worlds have: made when a frame first needs them, from
    // these descriptions, so that a start does not make pipelines it will not use. Should they
    // fail to be made, frames are drawn with fewLights and its lights alone.
    std::vector<GraphicsPipelineDescriptor> manyLightsDescriptions;
    // Empty until a frame with more lights than unrolledLightCount has come, and still empty after
    // a failed attempt.
    std::optional<LitStage> manyLights;

    // Called from writeFrameRecords before any pass asks for a lit stage. The descriptions are
    // cleared after the one attempt whatever its outcome, so a failure is not retried each frame
    // and later calls return at once.
    void makeManyLightsOnFirstNeed(const std::shared_ptr<Device>& device, std::size_t lightCount)
    {
        if (lightCount <= InstancePacking::unrolledLightCount || manyLightsDescriptions.empty()) {
            return;
        }
        manyLights = litStageOf(GraphicsPipeline::makeEach(device, manyLightsDescriptions));
        manyLightsDescriptions.clear();
    }

    // The lit stage for the point lights of the frame whose uniforms those are.
    const LitStage& litStageFor(const Buffer& uniformBuffer) const
    {
        // The light count travels as a float in the w of sunScreenUVAndGodRay; a count above
        // unrolledLightCount picks manyLights only once it exists, and any other frame gets
        // fewLights.
        const float lightCount = writtenUniforms(uniformBuffer).sunScreenUVAndGodRay.w;
        return lightCount > static_cast<float>(InstancePacking::unrolledLightCount) && manyLights
                   ? *manyLights
                   : fewLights;
    }
    std::shared_ptr<GraphicsPipeline> waterHDRPSO;
    // The passes after the scene, with the light shafts and the lens blur and for frames that
    // PostPassReach finds without them.
    std::shared_ptr<GraphicsPipeline> bloomAndGodRayPSO;
    std::shared_ptr<GraphicsPipeline> bloomPSO;
    std::shared_ptr<GraphicsPipeline> cinemaCompositePSO;
    std::shared_ptr<GraphicsPipeline> sharpCompositePSO;
};

// What is kept of one vault mesh: its positions alone as vec4s, for the passes of depth alone, and
// its index list reordered by ProjectionGroups with each group's range. indexCount spans every
// group, so depth passes draw the whole list in one call.
struct VollaryMetal4Renderer::MeshDrawData {
    std::shared_ptr<Buffer> positionBuffer;
    std::shared_ptr<Buffer> groupedIndexBuffer;
    std::uint32_t indexCount = 0;
    std::array<IndexRange, projectionAxisCount> alongAxis;
    IndexRange blended;
};

// Keyed by the mesh's address, so a mesh the vault lists under several stems is prepared once.
struct VollaryMetal4Renderer::MeshDrawTable {
    std::unordered_map<const VollaryLoadedMesh*, MeshDrawData> byMesh;
};

// The first frame's step is measured from construction; FrameSlots hands out indices into
// m_frameSlotBuffers.
VollaryMetal4Renderer::VollaryMetal4Renderer()
    : m_pipelines(std::make_unique<Pipelines>())
    , m_meshDrawTable(std::make_unique<MeshDrawTable>())
    , m_lastFrameTimestamp(currentSeconds())
    , m_completedFrameTimes(std::make_shared<CompletedFrameTimes>())
    , m_inFlightSemaphore(std::make_unique<FrameSlots>(framesInFlight))
{
}

VollaryMetal4Renderer::~VollaryMetal4Renderer()
{
    // Destroys the frame slots first, before the members that the language destroys afterwards in
    // reverse order of declaration.
    m_inFlightSemaphore.reset();
}

double VollaryMetal4Renderer::currentSeconds()
{
    // Seconds on the steady clock from its own epoch: only differences between calls mean
    // anything, and they never run backwards.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VollaryMetal4Renderer::prepareStart()
{
    // Starts reading the stored program for the built-in source, so a later make with that same
    // source takes the result instead of reading again.
    ShaderLibrary::readStoredProgramAhead(ShaderProgram::source());
}

std::shared_ptr<VollaryMetal4Renderer>
VollaryMetal4Renderer::make(std::shared_ptr<Device> device,
                            std::shared_ptr<VollaryWorldProtocol> world,
                            std::shared_ptr<VollaryMeshVault> vault)
{
    // The built-in program source and default-constructed options.
    return make(std::move(device), std::move(world), std::move(vault), ShaderProgram::source(), {});
}

std::shared_ptr<VollaryMetal4Renderer> VollaryMetal4Renderer::make(
    std::shared_ptr<Device> device, std::shared_ptr<VollaryWorldProtocol> world,
    std::shared_ptr<VollaryMeshVault> vault, std::string_view shaderSource, RendererOptions options)
{
    // Allocated before the null checks; on any failure below it is dropped with the shared_ptr and
    // nullptr is returned.
    std::shared_ptr<VollaryMetal4Renderer> renderer(new VollaryMetal4Renderer());
    if (device == nullptr || world == nullptr || vault == nullptr) {
        return nullptr;
    }
    // The atlas is drawn and uploaded through a queue of its own on a thread of its own while
    // the shader program, the pipelines and the geometry are made: it is the first text drawn
    // in the process, which also reads the font configuration.
    auto atlasTexture = std::async(std::launch::async, [device] {
        // A queue of the atlas thread's own, so the upload does not share the renderer's queue;
        // without one there is no atlas, and make fails when it collects it.
        const auto atlasQueue = device->makeCommandQueue();
        return atlasQueue != nullptr ? buildNumberAtlasTexture(*device, *atlasQueue) : nullptr;
    });
    // Every nullptr return from here on destroys atlasTexture's future, and a future from
    // std::async waits in its destructor for its task, so a failed make still waits for the atlas
    // thread.
    auto commandQueue = device->makeCommandQueue();
    if (commandQueue == nullptr) {
        return nullptr;
    }
    // Taken from what prepareStart is reading, or compiled; the pipelines below look their entry
    // points up in it.
    const auto library = ShaderLibrary::make(*device, shaderSource);
    if (!library) {
        return nullptr;
    }
    // Set before the steps below, which reach the device through m_device and read m_options and
    // m_world.
    renderer->m_device = device;
    renderer->m_commandQueue = commandQueue;
    renderer->m_world = world;
    renderer->m_vault = vault;
    renderer->m_options = options;
    if (!renderer->makeDepthStates() || !renderer->makeSamplers()) {
        return nullptr;
    }
    // The driver's compilation of the pipelines is kept from one start to the next.
    const StartupCache::Key pipelineCacheKey =
        StartupCache::keyOf({StartupCache::bytesOf(pipelineTableVersion),
                             StartupCache::bytesOf(shaderSource), device->identity()});
    // The key folds in the table's version, the shader source and the device's identity; changing
    // any of them misses stored data instead of seeding the driver with another program's or
    // device's pipelines.
    const auto storedPipelines =
        StartupCache::read(pipelineCacheEntry, pipelineCacheKey, largestStoredPipelineCache);
    // With nothing stored, the cache is made from an empty span.
    const auto pipelineCache =
        PipelineCache::make(device, storedPipelines ? std::span<const std::byte>(*storedPipelines)
                                                    : std::span<const std::byte>());
    // Order matters: makePipelines needs the library and cache, and makeMeshDrawData reads the
    // vault's buffers back through m_commandQueue; the first failure skips the rest.
    if (pipelineCache == nullptr || !renderer->makeShadowMap() ||
        !renderer->makePipelines(*library, pipelineCache) || !renderer->makeBakedGeometry() ||
        !renderer->makeMeshDrawData() || !renderer->makeFrameSlotBuffers()) {
        return nullptr;
    }
    // Waits for the atlas thread; no atlas, no renderer, since the scene pass binds it at texture
    // 1.
    renderer->m_numberAtlasTexture = atlasTexture.get();
    if (renderer->m_numberAtlasTexture == nullptr) {
        return nullptr;
    }
    // The vault makes its bank while the renderer is made; it is waited for here, so that the
    // first frame does not wait for it.
    static_cast<void>(vault->pbrBank());
    // Written back when there is data and the cache either took no stored data or now differs from
    // it in size, as after pipelines were compiled this start. A seeded cache of unchanged size is
    // not rewritten, sparing a write of up to 256 MiB each start.
    const std::vector<std::byte> pipelineData = pipelineCache->data();
    if (!pipelineData.empty() &&
        (!pipelineCache->isSeeded() || pipelineData.size() != storedPipelines->size())) {
        StartupCache::write(pipelineCacheEntry, pipelineCacheKey, pipelineData);
    }
    return renderer;
}

bool VollaryMetal4Renderer::makeDepthStates()
{
    // Less-or-equal rather than less, so a lit draw after the pre-pass passes where its depth
    // equals the one the pre-pass wrote.
    m_depthReadWriteState = DepthStencilState::make(m_device, {CompareFunction::lessEqual, true});
    // Tests without writing: the sky, the lit stages after a pre-pass, and the water.
    m_depthReadOnlyState = DepthStencilState::make(m_device, {CompareFunction::lessEqual, false});
    // Always passes and writes nothing: without a pre-pass the sky goes first everywhere and
    // leaves depth to the geometry drawn over it.
    m_depthDisabledState = DepthStencilState::make(m_device, {CompareFunction::always, false});
    return m_depthReadWriteState && m_depthReadOnlyState && m_depthDisabledState;
}

bool VollaryMetal4Renderer::makeSamplers()
{
    // Four samplers from one base: linear clamp for the post passes and the sky, 8-tap anisotropic
    // repeat for the terrain's material, trilinear repeat for the meshes' material, and a
    // comparing one for the shadow map.
    SamplerDescriptor linearClamp;
    linearClamp.minFilter = SamplerFilter::linear;
    linearClamp.magFilter = SamplerFilter::linear;
    SamplerDescriptor anisoRepeat = linearClamp;
    anisoRepeat.mipFilter = SamplerMipFilter::linear;
    anisoRepeat.maxAnisotropy = 8;
    anisoRepeat.sAddressMode = SamplerAddressMode::repeat;
    anisoRepeat.tAddressMode = SamplerAddressMode::repeat;
    SamplerDescriptor shadowCompare = linearClamp;
    shadowCompare.compareFunction = CompareFunction::lessEqual;
    SamplerDescriptor trilinearRepeat = anisoRepeat;
    trilinearRepeat.maxAnisotropy = 1;
    m_anisoRepeatSampler = m_device->makeSampler(anisoRepeat);
    m_trilinearRepeatSampler = m_device->makeSampler(trilinearRepeat);
    m_linearClampSampler = m_device->makeSampler(linearClamp);
    m_shadowCompareSampler = m_device->makeSampler(shadowCompare);
    return m_anisoRepeatSampler && m_trilinearRepeatSampler && m_linearClampSampler &&
           m_shadowCompareSampler;
}

bool VollaryMetal4Renderer::makeShadowMap()
{
    // 32-bit float depth, drawn by the shadow pass and read by the lit stage at texture 0.
    m_shadowDepthTexture =
        m_device->makeTexture({.pixelFormat = PixelFormat::depth32Float,
                               .width = shadowMapSide,
                               .height = shadowMapSide,
                               .usage = TextureUsage::renderTarget | TextureUsage::shaderRead});
    return m_shadowDepthTexture != nullptr;
}

// Describes every pipeline, then makes all of them in one makeEach call and hands each result to
// its member; fails when a fragment stage is missing or any pipeline is not made.
bool VollaryMetal4Renderer::makePipelines(const ShaderLibrary& library,
                                          const std::shared_ptr<PipelineCache>& pipelineCache)
{
    // Every pipeline is described first and then made, several at once.
    std::vector<GraphicsPipelineDescriptor> descriptors;
    // destinations[i] receives made[i]; the few-lights lit stage is appended after the last
    // destination, so its five pipelines are the tail of made.
    std::vector<std::shared_ptr<GraphicsPipeline>*> destinations;
    // Turns false when any fragment entry point named below is missing from the library; vertex
    // entry points are not checked here.
    bool hasEveryStage = true;
    const auto description = [&](std::string_view vertexName, std::string_view fragmentName,
                                 std::optional<ColorAttachmentPipelineDescriptor> color,
                                 std::optional<PixelFormat> depth,
                                 std::vector<ResourceBinding> bindings) {
        GraphicsPipelineDescriptor descriptor;
        descriptor.vertexShader = library.function(vertexName);
        // An empty fragment name asks for a pipeline of depth alone.
        if (!fragmentName.empty()) {
            descriptor.fragmentShader = library.function(fragmentName);
            hasEveryStage = hasEveryStage && descriptor.fragmentShader != nullptr;
        }
        descriptor.colorAttachment = color;
        descriptor.depthAttachmentPixelFormat = depth;
        descriptor.bindings = std::move(bindings);
        descriptor.pipelineCache = pipelineCache;
        return descriptor;
    };
    const auto describe =
        [&](std::shared_ptr<GraphicsPipeline>& destination, std::string_view vertexName,
            std::string_view fragmentName, std::optional<ColorAttachmentPipelineDescriptor> color,
            std::optional<PixelFormat> depth, std::vector<ResourceBinding> bindings) {
            descriptors.push_back(
                description(vertexName, fragmentName, color, depth, std::move(bindings)));
            destinations.push_back(&destination);
        };
    // Scene and bloom targets are half-float RGBA.
    const ColorAttachmentPipelineDescriptor hdrColor{PixelFormat::rgba16Float};
    // Alpha blending for the water, and alpha too builds up as src + dst × (1 − src alpha): water
    // of alpha 0.6 over a scene of alpha 1 leaves 0.6 + 0.4 = 1.
    ColorAttachmentPipelineDescriptor waterColor = hdrColor;
    waterColor.isBlendingEnabled = true;
    waterColor.sourceRGBBlendFactor = BlendFactor::sourceAlpha;
    waterColor.destinationRGBBlendFactor = BlendFactor::oneMinusSourceAlpha;
    waterColor.sourceAlphaBlendFactor = BlendFactor::one;
    waterColor.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    // Scene colour at texture 0, scene depth at texture 1, read through sampler 0; the composite
    // adds the bloom target at texture 2.
    const std::vector<ResourceBinding> postBindings{
        {uniformBinding, BindingKind::uniformBuffer},
        {textureBinding(0), BindingKind::sampledTexture},
        {textureBinding(1), BindingKind::sampledTexture},
        {samplerBinding(0), BindingKind::sampler}};
    std::vector<ResourceBinding> compositeBindings = postBindings;
    compositeBindings.push_back({textureBinding(2), BindingKind::sampledTexture});

    Pipelines& pipelines = *m_pipelines;
    // The passes of depth alone read the meshes' positions at the vertex binding.
    describe(pipelines.shadowPSO, "vs_vollary_shadow", "", std::nullopt, PixelFormat::depth32Float,
             {{vertexBinding, BindingKind::storageBuffer},
              {uniformBinding, BindingKind::uniformBuffer},
              {instanceBinding, BindingKind::uniformBuffer}});
    describe(pipelines.skyHDRPSO, "vs_fullscreen_post", "fs_vollary_sky_hdr", hdrColor,
             PixelFormat::depth32Float, uniformsOnly());
    // Only with the pre-pass on; otherwise these stay null, and encodeDepthPrePass, the only pass
    // that uses them, is never called.
    if (m_options.depthPrePass == DepthPrePass::on) {
        describe(pipelines.terrainDepthPSO, "vs_vollary_depth_terrain", "", std::nullopt,
                 PixelFormat::depth32Float,
                 {{vertexBinding, BindingKind::storageBuffer},
                  {uniformBinding, BindingKind::uniformBuffer}});
        describe(pipelines.meshInstancedDepthPSO, "vs_vollary_depth_instanced", "", std::nullopt,
                 PixelFormat::depth32Float,
                 {{vertexBinding, BindingKind::storageBuffer},
                  {uniformBinding, BindingKind::uniformBuffer},
                  {instanceBinding, BindingKind::uniformBuffer}});
    }
    // The lit stage's pipelines in LitStage's order, of the entry points with that suffix.
    const auto litStageDescriptions = [&](std::string_view variant) {
        // Only the fragment names take the variant; both variants share the vertex stages.
        const auto named = [variant](std::string_view entryPoint) {
            return std::string(entryPoint).append(variant);
        };
        std::vector<GraphicsPipelineDescriptor> stage;
        stage.push_back(description("vs_vollary_terrain", named("fs_vollary_terrain_hdr"), hdrColor,
                                    PixelFormat::depth32Float, litBindings(LitGeometry::terrain)));
        stage.push_back(description("vs_vollary_instanced", named("fs_vollary_pbr_hdr"), hdrColor,
                                    PixelFormat::depth32Float,
                                    litBindings(LitGeometry::instancedMeshes)));
        for (const std::string_view alongAxis :
             {"fs_vollary_pbr_hdr_along_x", "fs_vollary_pbr_hdr_along_y",
              "fs_vollary_pbr_hdr_along_z"}) {
            stage.push_back(description("vs_vollary_instanced", named(alongAxis), hdrColor,
                                        PixelFormat::depth32Float,
                                        litBindings(LitGeometry::instancedMeshes)));
        }
        return stage;
    };
    // Described now but made on first need. They pass through description, so a missing
    // many-lights fragment stage also fails the start even though those pipelines are not made
    // yet.
    pipelines.manyLightsDescriptions = litStageDescriptions("_many_lights");
    describe(pipelines.waterHDRPSO, "vs_vollary_water", "fs_vollary_water_hdr", waterColor,
             PixelFormat::depth32Float,
             {{vertexBinding, BindingKind::storageBuffer},
              {uniformBinding, BindingKind::uniformBuffer},
              {pointLightBinding, BindingKind::uniformBuffer},
              {textureBinding(4), BindingKind::sampledTexture},
              {samplerBinding(2), BindingKind::sampler}});
    // The two bloom pipelines differ only by fragment stage and share bindings, as do the two
    // composites, so a frame can pick either.
    describe(pipelines.bloomAndGodRayPSO, "vs_fullscreen_post", "fs_extract_bloom_and_godrays",
             hdrColor, std::nullopt, postBindings);
    describe(pipelines.bloomPSO, "vs_fullscreen_post", "fs_extract_bloom", hdrColor, std::nullopt,
             postBindings);
    // The composite writes 8-bit BGRA, the format of the window image and of the capture texture.
    describe(pipelines.cinemaCompositePSO, "vs_fullscreen_post", "fs_cinema_dof_bloom_composite",
             ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm}, std::nullopt,
             compositeBindings);
    describe(pipelines.sharpCompositePSO, "vs_fullscreen_post", "fs_cinema_bloom_composite",
             ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm}, std::nullopt,
             compositeBindings);
    // The lit stage for the usual frames comes after every pipeline described above, with
    // which it is made.
    std::ranges::move(litStageDescriptions(""), std::back_inserter(descriptors));
    // Checked after all descriptions, the many-lights ones included, so nothing is made when any
    // fragment stage is missing.
    if (!hasEveryStage) {
        return false;
    }
    // One result per descriptor, in order, with null for a pipeline that failed.
    const std::vector<std::shared_ptr<GraphicsPipeline>> made =
        GraphicsPipeline::makeEach(m_device, descriptors);
    for (std::size_t index = 0; index < destinations.size(); ++index) {
        if (made[index] == nullptr) {
            return false;
        }
        *destinations[index] = made[index];
    }
    // The five pipelines past the last destination make the few-lights lit stage in LitStage's
    // order.
    const std::optional<Pipelines::LitStage> fewLights =
        Pipelines::litStageOf(std::span(made).subspan(destinations.size()));
    if (!fewLights) {
        return false;
    }
    pipelines.fewLights = *fewLights;
    return true;
}

bool VollaryMetal4Renderer::makeBakedGeometry()
{
    // Baked once here from the environment the world has active at start.
    const BakedMesh terrain = BakedGeometry::bakeTerrainGrid(m_world->activeEnvironment());
    m_terrainVB = m_device->makeBuffer(bytesOf(terrain.vertices));
    // The depth pre-pass binds positions alone at the vertex binding, so the terrain gets a second
    // buffer of only its vertices' posAndPad.
    std::vector<glm::vec4> terrainPositions;
    terrainPositions.reserve(terrain.vertices.size());
    for (const VollaryGPUVertex& vertex : terrain.vertices) {
        terrainPositions.push_back(vertex.posAndPad);
    }
    m_terrainPositions = m_device->makeBuffer(bytesOf(terrainPositions));
    m_terrainIB = m_device->makeBuffer(bytesOf(terrain.indices));
    m_terrainIndexCount = std::ssize(terrain.indices);
    // The water is one quad, whose 6 indices the scene pass draws.
    const BakedMesh water = BakedGeometry::makeWaterQuad();
    m_waterVB = m_device->makeBuffer(bytesOf(water.vertices));
    m_waterIB = m_device->makeBuffer(bytesOf(water.indices));
    return m_terrainVB && m_terrainPositions && m_terrainIB && m_waterVB && m_waterIB;
}

// Reads each vault mesh's vertices and indices back from the GPU once and uploads a positions-only
// buffer and a projection-grouped index buffer for it; null meshes and meshes already in the table
// are skipped.
bool VollaryMetal4Renderer::makeMeshDrawData()
{
    for (const auto& [stem, mesh] : m_vault->meshes()) {
        if (mesh == nullptr || m_meshDrawTable->byMesh.contains(mesh.get())) {
            continue;
        }
        // Sizes come from the mesh's own counts; the divisions below drop any trailing partial
        // record of a shorter read.
        const auto vertexBytes = m_commandQueue->readBack(
            *mesh->vertexBuffer(), 0,
            static_cast<std::uint64_t>(mesh->vertexCount()) * sizeof(VollaryGPUVertex));
        const auto indexBytes = m_commandQueue->readBack(
            *mesh->indexBuffer(), 0,
            static_cast<std::uint64_t>(mesh->indexCount()) * sizeof(std::uint32_t));
        // One failed read-back fails the whole start, not only this mesh.
        if (!vertexBytes || !indexBytes) {
            return false;
        }
        std::vector<VollaryGPUVertex> vertices(vertexBytes->size() / sizeof(VollaryGPUVertex));
        std::memcpy(vertices.data(), vertexBytes->data(),
                    vertices.size() * sizeof(VollaryGPUVertex));
        std::vector<std::uint32_t> indices(indexBytes->size() / sizeof(std::uint32_t));
        std::memcpy(indices.data(), indexBytes->data(), indices.size() * sizeof(std::uint32_t));

        std::vector<glm::vec4> positions;
        positions.reserve(vertices.size());
        for (const VollaryGPUVertex& vertex : vertices) {
            positions.push_back(vertex.posAndPad);
        }
        // Grouped in the mesh's own frame; which world axis each group lands on is decided per
        // frame from the instances.
        const ProjectionGroupedIndices grouped =
            ProjectionGroups::groupByProjection(vertices, indices);
        MeshDrawData data;
        data.positionBuffer = m_device->makeBuffer(bytesOf(positions));
        data.groupedIndexBuffer = m_device->makeBuffer(bytesOf(grouped.indices));
        data.indexCount = static_cast<std::uint32_t>(grouped.indices.size());
        data.alongAxis = grouped.alongAxis;
        data.blended = grouped.blended;
        if (data.positionBuffer == nullptr || data.groupedIndexBuffer == nullptr) {
            return false;
        }
        // A mesh whose grouping left no indices is still stored, with indexCount 0, and
        // writeFrameRecords gives it no batch.
        m_meshDrawTable->byMesh.emplace(mesh.get(), std::move(data));
    }
    return true;
}

bool VollaryMetal4Renderer::makeFrameSlotBuffers()
{
    // Every frame in flight has its own instances, lights and uniform block, so that no frame
    // rewrites what another frame is still reading. The uniform block travels in a buffer: it
    // is larger than the push constants every device offers.
    for (FrameSlotBuffers& slot : m_frameSlotBuffers) {
        // Shared storage: the CPU writes these each frame through contents().
        slot.pointLightBuffer = m_device->makeBuffer(pointLightBufferBytes, StorageMode::shared);
        // Larger than the ring by one window of records, for windows bound near its end.
        slot.instanceRingBuffer =
            m_device->makeBuffer(instanceRingAllocationBytes, StorageMode::shared);
        slot.uniformBuffer =
            m_device->makeBuffer(sizeof(VollaryGlobalUniforms), StorageMode::shared);
        if (!slot.pointLightBuffer || !slot.instanceRingBuffer || !slot.uniformBuffer) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<Texture> VollaryMetal4Renderer::buildNumberAtlasTexture(Device& device,
                                                                        CommandQueue& commandQueue)
{
    // CPU-side staging of side rows of bytesPerRow, which NumberAtlas::draw fills.
    const auto staging = device.makeBuffer(
        std::uint64_t{NumberAtlas::bytesPerRow} * NumberAtlas::side, StorageMode::shared);
    if (staging == nullptr) {
        return nullptr;
    }
    const std::span<std::byte> contents = staging->contents();
    if (!NumberAtlas::draw({reinterpret_cast<std::uint8_t*>(contents.data()), contents.size()})) {
        // As an atlas that could not be drawn: transparent.
        std::ranges::fill(contents, std::byte{0});
    }
    TextureDescriptor descriptor;
    descriptor.pixelFormat = PixelFormat::bgra8Unorm;
    descriptor.width = NumberAtlas::side;
    descriptor.height = NumberAtlas::side;
    descriptor.usage = TextureUsage::shaderRead;
    auto texture = device.makeTexture(descriptor);
    if (texture == nullptr) {
        return nullptr;
    }
    // Blocks until the copy ends; during make this runs on the atlas thread with its own queue.
    const bool filled = commandQueue.submitAndWait([&](CommandBuffer& commands) {
        commands.copy(*staging, 0, NumberAtlas::bytesPerRow, *texture, 0, 0);
    });
    // A copy that did not complete gives no atlas, and make fails.
    return filled ? texture : nullptr;
}

// Does nothing: each frame sizes its targets from the drawable it draws into.
void VollaryMetal4Renderer::mtkView(Swapchain&, std::uint32_t, std::uint32_t) {}

void VollaryMetal4Renderer::draw(Swapchain& in)
{
    // The time between draw calls drives the world's step, turned into a step length by
    // FrameTiming.
    const double now = currentSeconds();
    const double dt = now - m_lastFrameTimestamp;
    m_lastFrameTimestamp = now;
    // Before the slot wait, so that the world is stepped for every drawn frame even when the
    // GPU is behind.
    if (m_onFrameStep) {
        m_onFrameStep(FrameTiming::frameStepSeconds(dt));
    }

    // Waits for a free slot; every path below gives it back, at once on failure or when the
    // frame's commands complete.
    const std::size_t slot = m_inFlightSemaphore->acquire();
    auto drawable = in.nextDrawable();
    if (drawable == nullptr) {
        m_inFlightSemaphore->release(slot);
        return;
    }
    // The frame is made for the image it goes into. The size the swapchain was asked for is the
    // window system's last report, which can lag behind a resize the surface already has (a
    // window resized before its first frame), and a frame made for it would fill part of the
    // image only.
    const std::int64_t width = std::max<std::int64_t>(drawable->width(), smallestTargetSide);
    const std::int64_t height = std::max<std::int64_t>(drawable->height(), smallestTargetSide);
    // Remakes the colour, depth and bloom targets only on a size change: a 1920 by 1080 drawable
    // gives 1920 by 1080 targets with a 960 by 540 bloom target, and a 40 by 30 one is raised to
    // 64 by 64.
    ensureHDRTargets(width, height);
    auto commandBuffer = m_commandQueue->makeCommandBuffer();
    if (commandBuffer == nullptr) {
        m_inFlightSemaphore->release(slot);
        return;
    }
    // The drawable's own size, unclamped, packed as width in the high 32 bits and height in the
    // low: 1920 by 1080 becomes (1920 << 32) | 1080, which lastDrawableSize splits again.
    m_lastDrawableSize = (std::uint64_t{drawable->width()} << 32) | drawable->height();
    // The completion handler measures from here, so the time spans encoding, submission and GPU
    // work.
    const double start = currentSeconds();
    encodeMultiPassCinemaFrame(*commandBuffer, {drawable, nullptr}, width, height,
                               m_frameSlotBuffers[slot]);
    // Counted once encoding is done, so the number rises even for a frame whose commit fails
    // later.
    const std::uint64_t frameNumber = m_onScreenFrameCount++;
    // Dropped, the copy of a frame that is not committed gives its staging buffer back.
    std::shared_ptr<WindowFrameTap::TappedFrame> sceneTapped =
        m_sceneFrameTap != nullptr
            ? m_sceneFrameTap->encodeCopy(*commandBuffer, drawable, frameNumber)
            : nullptr;
    // The scene tap copies the image before the overlay is drawn on it; the window tap copies it
    // after.
    if (m_onEncodeOverlay) {
        m_onEncodeOverlay(*commandBuffer, drawable);
    }
    // After the overlay, so that a recording shows the window as it is shown.
    std::shared_ptr<WindowFrameTap::TappedFrame> tapped =
        m_windowFrameTap != nullptr
            ? m_windowFrameTap->encodeCopy(*commandBuffer, drawable, frameNumber)
            : nullptr;
    // Present goes into the command buffer after every pass, so the image is shown once they have
    // run.
    in.present(drawable, *commandBuffer);
    // A frame that did not commit never ran its shadow pass; clearing the signature makes the next
    // frame redraw the map instead of matching one never drawn.
    if (!commandBuffer->commit()) {
        m_shadowCasterSignature.clear();
        m_inFlightSemaphore->release(slot);
        return;
    }
    // Lets the completion handler read the status after commandBuffer itself has been moved into
    // releaseOnCompletion.
    const CommandBuffer* const frameCommands = commandBuffer.get();
    m_inFlightSemaphore->releaseOnCompletion(
        slot, std::move(commandBuffer),
        [times = m_completedFrameTimes, start, frameCommands, tapped = std::move(tapped),
         sceneTapped = std::move(sceneTapped)] {
            // Milliseconds since encoding began, folded into the running rate by
            // smoothedFramesPerSecond.
            const double ms = (currentSeconds() - start) * 1000;
            times->lastRenderFrameMs = ms;
            times->smoothedFPS = FrameTiming::smoothedFramesPerSecond(times->smoothedFPS, ms);
            // Each tapped copy is told whether the commands that made it completed.
            const bool completed = frameCommands->status() == CommandBufferStatus::completed;
            for (const auto& copy : {sceneTapped, tapped}) {
                if (copy != nullptr) {
                    copy->frameCompleted(completed);
                }
            }
        });
}

namespace {

// Makes the tap on the first non-empty listener and keeps it from then on; an empty listener
// before any tap does nothing, and afterwards it is handed to the existing tap.
void setTapListener(std::shared_ptr<WindowFrameTap>& tap,
                    const std::shared_ptr<platform::gpu::Device>& device,
                    WindowFrameListener listener)
{
    if (tap == nullptr) {
        if (!listener) {
            return;
        }
        tap = std::make_shared<WindowFrameTap>(device);
    }
    tap->setListener(std::move(listener));
}

} // namespace

void VollaryMetal4Renderer::setWindowFrameListener(WindowFrameListener listener)
{
    setTapListener(m_windowFrameTap, m_device, std::move(listener));
}

void VollaryMetal4Renderer::setSceneFrameListener(WindowFrameListener listener)
{
    setTapListener(m_sceneFrameTap, m_device, std::move(listener));
}

VollaryMetal4Renderer::DrawableSize VollaryMetal4Renderer::lastDrawableSize() const
{
    const std::uint64_t size = m_lastDrawableSize;
    // High 32 bits back to width, low 32 bits to height.
    return {static_cast<std::uint32_t>(size >> 32), static_cast<std::uint32_t>(size)};
}

void VollaryMetal4Renderer::ensureHDRTargets(std::int64_t width, std::int64_t height)
{
    // Clamped again because a capture calls this with its own size.
    const std::int64_t w = std::max(width, smallestTargetSide);
    const std::int64_t h = std::max(height, smallestTargetSide);
    // Reuse needs the same clamped size and a made colour target; a missing colour target rebuilds
    // all three even at the same size.
    if (w == m_cachedTargetWidth && h == m_cachedTargetHeight && m_hdrColorTex != nullptr) {
        return;
    }
    m_cachedTargetWidth = w;
    m_cachedTargetHeight = h;
    // A size beyond 32 bits cannot be made: every target then comes out missing.
    const auto side = [](std::int64_t value) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>(value, UINT32_MAX));
    };
    TextureDescriptor descriptor;
    descriptor.usage = TextureUsage::renderTarget | TextureUsage::shaderRead;
    descriptor.pixelFormat = PixelFormat::rgba16Float;
    descriptor.width = side(w);
    descriptor.height = side(h);
    m_hdrColorTex = m_device->makeTexture(descriptor);
    descriptor.pixelFormat = PixelFormat::depth32Float;
    m_sceneDepthTex = m_device->makeTexture(descriptor);
    descriptor.pixelFormat = PixelFormat::rgba16Float;
    // Bloom and shafts run at half size, rounding down: 1921 by 1081 gives 960 by 540.
    descriptor.width = side(w / 2);
    descriptor.height = side(h / 2);
    m_bloomGodRayTex = m_device->makeTexture(descriptor);
}

VollaryGlobalUniforms VollaryMetal4Renderer::makeGlobalUniforms(float aspectRatio,
                                                                std::int64_t pointLightCount)
{
    FrameUniformInputs inputs;
    inputs.camera = m_world->activeCamera();
    inputs.environment = m_world->activeEnvironment();
    inputs.elapsedSeconds = m_world->elapsedSeconds();
    inputs.cameraTrauma = m_world->cameraTrauma();
    inputs.rippleOriginAndRadius = m_world->rippleOriginAndRadius();
    inputs.rippleAlpha = m_world->rippleAlpha();
    inputs.letterbox = m_world->vcam().anamorphicScopeEnabled;
    // FrameUniforms reads the last frame's view projection from previous and leaves this frame's
    // in it, and that is kept here for the next call, so each call moves the stored matrix on by
    // one frame.
    PreviousViewProjection previous{m_previousViewProj, m_hasPreviousVP};
    const VollaryGlobalUniforms uniforms =
        FrameUniforms::makeGlobalUniforms(inputs, aspectRatio, pointLightCount, previous);
    m_previousViewProj = previous.matrix;
    m_hasPreviousVP = previous.isValid;
    return uniforms;
}

void VollaryMetal4Renderer::encodeMultiPassCinemaFrame(CommandBuffer& commandBuffer,
                                                       const FinalColorTarget& finalColorTexture,
                                                       std::int64_t width, std::int64_t height,
                                                       const FrameSlotBuffers& ringBuffer)
{
    // Targets and bank are checked first; when any is missing the frame encodes nothing, not even
    // the composite.
    const std::shared_ptr<VollaryPBRAndIBLBank>& bank = m_vault->pbrBank();
    if (m_hdrColorTex == nullptr || m_sceneDepthTex == nullptr || m_bloomGodRayTex == nullptr ||
        bank == nullptr) {
        return;
    }
    // Writes the slot's lights, instances and uniforms; every step after this reads those records
    // back from the slot.
    const std::vector<MeshBatch> batches = writeFrameRecords(ringBuffer, width, height);
    // Takes every batch, not only those in view, since meshes outside the view can still cast
    // shadows into it.
    encodeShadowPassWhenCastersMoved(commandBuffer, ringBuffer, batches);
    // Only the scene pass is cut down to the instance runs in the camera's view.
    encodeScenePass(commandBuffer, ringBuffer, batchesInView(ringBuffer, batches), *bank);
    // Judged from all batches, so a mesh out of view still raises the highest drawn point, which
    // errs towards keeping the effects.
    const PostEffects effects = postEffectsOf(ringBuffer, batches);
    encodeBloomPass(commandBuffer, ringBuffer, effects.lightShafts);
    encodeCompositePass(commandBuffer, ringBuffer, finalColorTexture, effects.lensBlur);
}

VollaryMetal4Renderer::PostEffects
VollaryMetal4Renderer::postEffectsOf(const FrameSlotBuffers& ringBuffer,
                                     std::span<const MeshBatch> batches) const
{
    // With post passes forced on, the reach tests are not run and default-constructed effects are
    // returned.
    if (m_options.postEffectPasses == PostEffectPasses::always) {
        return {};
    }
    const VollaryGlobalUniforms uniforms = writtenUniforms(*ringBuffer.uniformBuffer);
    const std::span<const VollaryInstanceGPU> ring =
        writtenInstances(*ringBuffer.instanceRingBuffer, instanceCapacity);
    // The terrain and the meshes are all that write depth; the water does not.
    float highestDrawnY = BakedGeometry::terrainCeiling;
    // Starts at the terrain's ceiling and rises to each batch's highest point: a ceiling of 40 and
    // instances reaching 55 give 55.
    for (const MeshBatch& batch : batches) {
        highestDrawnY =
            std::max(highestDrawnY,
                     PostPassReach::highestPointOf(batch.mesh->minBounds(), batch.mesh->maxBounds(),
                                                   ring, {batch.offset, batch.count}));
    }
    // Lens blur is judged from the highest point that writes depth, and light shafts from the
    // baked terrain's extent and its floor and ceiling.
    return {PostPassReach::lensBlurMayShow(uniforms, highestDrawnY),
            PostPassReach::lightShaftsMayShow(uniforms, {BakedGeometry::terrainHalfExtent,
                                                         BakedGeometry::terrainFloor,
                                                         BakedGeometry::terrainCeiling})};
}

std::vector<VollaryMetal4Renderer::MeshBatch>
VollaryMetal4Renderer::writeFrameRecords(const FrameSlotBuffers& ringBuffer, std::int64_t width,
                                         std::int64_t height)
{
    VollarySceneBuilder builder;
    // The world fills a fresh builder every frame with this frame's lights and instances.
    m_world->populateScene(builder, *m_vault);

    // Packs the lights straight into the slot's buffer, a span of pointLightCapacity records; the
    // count returned goes into the uniforms and picks the lit stage.
    const std::size_t lightCount = InstancePacking::packPointLights(
        builder.pointLights,
        {reinterpret_cast<VollaryPointLightGPU*>(ringBuffer.pointLightBuffer->contents().data()),
         InstancePacking::pointLightCapacity});
    // Must come before any pass asks litStageFor, which reads the count from the uniforms written
    // below.
    m_pipelines->makeManyLightsOnFirstNeed(m_device, lightCount);

    std::vector<MeshBatch> batches;
    const std::span<VollaryInstanceGPU> ring{
        reinterpret_cast<VollaryInstanceGPU*>(ringBuffer.instanceRingBuffer->contents().data()),
        static_cast<std::size_t>(instanceCapacity)};
    // packInstances writes records into the ring and yields batches of a stem with offset and
    // count; the predicate tells it which stems the vault has a mesh for.
    for (const PackedBatch& batch : InstancePacking::packInstances(
             builder, [&](std::string_view stem) { return m_vault->mesh(stem) != nullptr; },
             ring)) {
        auto mesh = m_vault->mesh(batch.stem);
        // A mesh not prepared at start, or whose grouped list is empty, gets no batch; its records
        // stay in the ring undrawn.
        const auto drawData = m_meshDrawTable->byMesh.find(mesh.get());
        if (drawData == m_meshDrawTable->byMesh.end() || drawData->second.indexCount == 0) {
            continue;
        }
        batches.push_back({std::move(mesh), &drawData->second, batch.offset, batch.count});
    }

    // Width over height, with height held at 1 or more: 1920 by 1080 gives about 1.78.
    const VollaryGlobalUniforms uniforms = makeGlobalUniforms(
        static_cast<float>(width) / static_cast<float>(std::max<std::int64_t>(height, 1)),
        static_cast<std::int64_t>(lightCount));
    // Written last, once the light count is known; every pass reads the frame's uniforms from
    // here.
    std::memcpy(ringBuffer.uniformBuffer->contents().data(), &uniforms, sizeof uniforms);
    return batches;
}

std::vector<VollaryMetal4Renderer::MeshBatch>
VollaryMetal4Renderer::batchesInView(const FrameSlotBuffers& ringBuffer,
                                     std::span<const MeshBatch> batches)
{
    const VollaryGlobalUniforms uniforms = writtenUniforms(*ringBuffer.uniformBuffer);
    const std::span<const VollaryInstanceGPU> ring =
        writtenInstances(*ringBuffer.instanceRingBuffer, instanceCapacity);
    std::vector<MeshBatch> inView;
    for (const MeshBatch& batch : batches) {
        // visibleRuns splits a batch's range into the runs the view can see, so one batch can
        // become several sharing its mesh and draw data, or none.
        for (const InstanceRun run : InstanceVisibility::visibleRuns(
                 uniforms.viewProj, batch.mesh->minBounds(), batch.mesh->maxBounds(), ring,
                 {batch.offset, batch.count})) {
            inView.push_back({batch.mesh, batch.drawData, run.offset, run.count});
        }
    }
    return inView;
}

// Depth alone needs positions only: the compact buffer is bound and the whole grouped list drawn
// per window, the grouping making no difference here.
void VollaryMetal4Renderer::drawMeshBatchDepth(RenderCommandEncoder& encoder,
                                               const FrameSlotBuffers& ringBuffer,
                                               std::span<const MeshBatch> batches)
{
    for (const MeshBatch& batch : batches) {
        encoder.setBuffer(*batch.drawData->positionBuffer, 0, vertexBinding);
        drawInstanceWindows(encoder, *ringBuffer.instanceRingBuffer, instanceOffsetAlignment(),
                            batch.offset, batch.count,
                            [&](std::uint32_t instanceCount, std::uint32_t firstInstance) {
                                encoder.drawIndexedPrimitives(batch.drawData->indexCount,
                                                              *batch.drawData->groupedIndexBuffer,
                                                              0, instanceCount, 0, firstInstance);
                            });
    }
}

std::uint64_t VollaryMetal4Renderer::instanceOffsetAlignment() const
{
    // The ring is bound as a uniform block, so every instance window's byte offset works to this
    // alignment.
    return m_device->limits().minUniformBufferOffsetAlignment;
}

// Draws the lit meshes in four rounds, one pipeline each: a round for each world axis's
// single-projection stage, then the full stage.
void VollaryMetal4Renderer::drawLitMeshBatches(RenderCommandEncoder& encoder,
                                               const FrameSlotBuffers& ringBuffer,
                                               std::span<const MeshBatch> batches)
{
    const std::span<const VollaryInstanceGPU> ring =
        writtenInstances(*ringBuffer.instanceRingBuffer, instanceCapacity);
    // Per batch, the pipeline of each group: a world axis's, or the full lit stage's.
    constexpr std::size_t fullStage = projectionAxisCount;
    // stageOfGroup[i][local] is the round that draws batch i's group along local axis local: 0 to
    // 2 for a world axis, 3 for the full stage.
    std::vector<std::array<std::size_t, projectionAxisCount>> stageOfGroup;
    stageOfGroup.reserve(batches.size());
    for (const MeshBatch& batch : batches) {
        // Where this batch's instances turn the mesh's local axes; an axis not turned the same way
        // by all of them falls to the full stage.
        const WorldAxes axes = ProjectionGroups::worldAxesOf(ring.subspan(
            static_cast<std::size_t>(batch.offset), static_cast<std::size_t>(batch.count)));
        std::array<std::size_t, projectionAxisCount>& stages = stageOfGroup.emplace_back();
        for (std::size_t local = 0; local < projectionAxisCount; ++local) {
            // Instances that all turn local x onto world z put the local-x group in round 2, under
            // the z pipeline.
            stages[local] = axes[local] ? static_cast<std::size_t>(*axes[local]) : fullStage;
        }
    }
    const auto drawRange = [&](const MeshBatch& batch, IndexRange range) {
        if (range.count == 0) {
            return;
        }
        // The lit stage reads the full vertex records, not the positions-only buffer.
        encoder.setBuffer(*batch.mesh->vertexBuffer(), 0, vertexBinding);
        drawInstanceWindows(
            encoder, *ringBuffer.instanceRingBuffer, instanceOffsetAlignment(), batch.offset,
            batch.count, [&](std::uint32_t instanceCount, std::uint32_t firstInstance) {
                // The range's first index becomes a byte offset into the grouped buffer: first 300
                // starts 1200 bytes in.
                encoder.drawIndexedPrimitives(range.count, *batch.drawData->groupedIndexBuffer,
                                              std::uint64_t{range.first} * sizeof(std::uint32_t),
                                              instanceCount, 0, firstInstance);
            });
    };
    // One pipeline at a time, the full lit stage last.
    const Pipelines::LitStage& litStage = m_pipelines->litStageFor(*ringBuffer.uniformBuffer);
    // Each pipeline is set once per frame; every local group of every batch matches exactly one
    // round, and the blended triangles go in the last, so nothing is drawn twice.
    for (std::size_t stage = 0; stage <= fullStage; ++stage) {
        encoder.setRenderPipelineState(stage == fullStage ? *litStage.meshInstanced
                                                          : *litStage.meshAlongAxis[stage]);
        for (std::size_t index = 0; index < batches.size(); ++index) {
            for (std::size_t local = 0; local < projectionAxisCount; ++local) {
                if (stageOfGroup[index][local] == stage) {
                    drawRange(batches[index], batches[index].drawData->alongAxis[local]);
                }
            }
            if (stage == fullStage) {
                drawRange(batches[index], batches[index].drawData->blended);
            }
        }
    }
}

void VollaryMetal4Renderer::encodeShadowPassWhenCastersMoved(CommandBuffer& commandBuffer,
                                                             const FrameSlotBuffers& ringBuffer,
                                                             std::span<const MeshBatch> batches)
{
    // One draw per batch, naming the mesh by address, so a changed mesh or range changes the
    // signature.
    std::vector<ShadowCasterDraw> draws;
    draws.reserve(batches.size());
    for (const MeshBatch& batch : batches) {
        draws.push_back({batch.mesh.get(), batch.offset, batch.count});
    }
    const VollaryGlobalUniforms uniforms = writtenUniforms(*ringBuffer.uniformBuffer);
    const std::span<const VollaryInstanceGPU> ring =
        writtenInstances(*ringBuffer.instanceRingBuffer, instanceCapacity);
    // The world's time rides in the w of cameraPosAndTime and counts only while some caster
    // animates.
    std::vector<std::byte> signature =
        ShadowCasters::signature(uniforms.lightViewProj, uniforms.cameraPosAndTime.w, draws, ring);
    // Only whenCastersMove may skip, and only on an equal signature, keeping the map an earlier
    // committed frame drew; any other mode redraws every frame.
    if (m_options.shadowMapUpdates == ShadowMapUpdates::whenCastersMove &&
        signature == m_shadowCasterSignature) {
        return;
    }
    // Command buffers run in the order they are committed, so every later frame sees this map.
    // A frame that is not committed forgets it again (see forgetUncommittedShadowMap).
    if (encodeShadowPass(commandBuffer, ringBuffer, batches)) {
        m_shadowCasterSignature = std::move(signature);
    } else {
        // No encoder, no map drawn, so the next frame must not match against this one.
        m_shadowCasterSignature.clear();
    }
}

// Clears the shadow map and draws every batch's depth into it from the sun; false when no encoder
// can be made.
bool VollaryMetal4Renderer::encodeShadowPass(CommandBuffer& commandBuffer,
                                             const FrameSlotBuffers& ringBuffer,
                                             std::span<const MeshBatch> batches)
{
    RenderPassDescriptor pass;
    // Cleared to 1, the far end of the depth range, before each redraw.
    pass.depthAttachment = RenderPassDepthAttachmentDescriptor{
        m_shadowDepthTexture, LoadAction::clear, StoreAction::store, 1.0};
    const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return false;
    }
    encoder->setRenderPipelineState(*m_pipelines->shadowPSO);
    encoder->setDepthStencilState(*m_depthReadWriteState);
    // No culling here: both faces of a caster write depth into the map.
    encoder->setCullMode(CullMode::none);
    encoder->setDepthBias(0.0025f, 1.8f, 0.02f);
    // Only the uniforms are bound here; positions and instance windows are bound per batch in
    // drawMeshBatchDepth.
    encoder->setBuffer(*ringBuffer.uniformBuffer, 0, uniformBinding);
    drawMeshBatchDepth(*encoder, ringBuffer, batches);
    encoder->endEncoding();
    return true;
}

// Draws the depth of terrain and meshes alone, so the lit stages after it shade only the nearest
// surface.
void VollaryMetal4Renderer::encodeDepthPrePass(CommandBuffer& commandBuffer,
                                               const FrameSlotBuffers& ringBuffer,
                                               std::span<const MeshBatch> batches)
{
    RenderPassDescriptor pass;
    // Clears the scene depth; the scene pass then loads this instead of clearing.
    pass.depthAttachment = RenderPassDepthAttachmentDescriptor{m_sceneDepthTex, LoadAction::clear,
                                                               StoreAction::store, 1.0};
    const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return;
    }
    encoder->setBuffer(*ringBuffer.uniformBuffer, 0, uniformBinding);
    encoder->setDepthStencilState(*m_depthReadWriteState);
    encodeTerrainAndMeshes(*encoder, TerrainAndMeshShading::depthOnly, ringBuffer, batches);
    encoder->endEncoding();
}

// Draws the terrain and then the meshes, either lit or depth-only, into a pass the caller has
// already set up.
void VollaryMetal4Renderer::encodeTerrainAndMeshes(RenderCommandEncoder& encoder,
                                                   TerrainAndMeshShading shading,
                                                   const FrameSlotBuffers& ringBuffer,
                                                   std::span<const MeshBatch> batches)
{
    const bool lit = shading == TerrainAndMeshShading::lit;
    // Lit, the terrain uses the lit stage chosen for this frame's light count; otherwise it uses
    // the pre-pass's depth pipeline.
    encoder.setRenderPipelineState(
        lit ? *m_pipelines->litStageFor(*ringBuffer.uniformBuffer).terrain
            : *m_pipelines->terrainDepthPSO);
    encoder.setCullMode(CullMode::none);
    // Lit shading needs full vertices; the pre-pass reads the positions-only copy.
    encoder.setBuffer(lit ? *m_terrainVB : *m_terrainPositions, 0, vertexBinding);
    // The terrain is one non-instanced draw of its whole index list.
    encoder.drawIndexedPrimitives(static_cast<std::uint32_t>(m_terrainIndexCount), *m_terrainIB, 0);
    // The vault's meshes are closed, and through the viewport's flip their outer faces wind the
    // way the encoder calls back: culling its front faces drops the faces turned away, which
    // the near side hides anyway. The picture is the same, and this driver, which sets up the
    // triangles on one thread, rejects those before rasterising them.
    encoder.setCullMode(CullMode::front);
    if (lit) {
        // The terrain runs out to the horizon at a grazing angle, where only anisotropic
        // filtering keeps its material from blurring; the meshes face the camera far more, and
        // on this driver every anisotropic read costs several trilinear ones.
        encoder.setSampler(*m_trilinearRepeatSampler, samplerBinding(1));
        // The trilinear sampler replaces the anisotropic one at binding 1 for the rest of this
        // encoder, so the terrain must be drawn before the switch; the water reads binding 2 only.
        drawLitMeshBatches(encoder, ringBuffer, batches);
    } else {
        encoder.setRenderPipelineState(*m_pipelines->meshInstancedDepthPSO);
        drawMeshBatchDepth(encoder, ringBuffer, batches);
    }
}

// Draws the HDR scene: the pre-pass first when it is on, then the sky, terrain and meshes, and the
// water last.
void VollaryMetal4Renderer::encodeScenePass(CommandBuffer& commandBuffer,
                                            const FrameSlotBuffers& ringBuffer,
                                            std::span<const MeshBatch> batches,
                                            const VollaryPBRAndIBLBank& bank)
{
    const bool hasDepthPrePass = m_options.depthPrePass == DepthPrePass::on;
    if (hasDepthPrePass) {
        // The pre-pass is a render pass of its own, before this one, and leaves the depth this
        // pass loads.
        encodeDepthPrePass(commandBuffer, ringBuffer, batches);
    }
    RenderPassDescriptor pass;
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{
        m_hdrColorTex, nullptr, LoadAction::clear, StoreAction::store, {0.05, 0.08, 0.10, 1}};
    // Loaded after a pre-pass so the lit stages test against its depth, cleared otherwise.
    pass.depthAttachment = RenderPassDepthAttachmentDescriptor{
        m_sceneDepthTex, hasDepthPrePass ? LoadAction::load : LoadAction::clear, StoreAction::store,
        1.0};
    const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return;
    }
    // The resources of the lit stage, shared by every draw of the pass.
    encoder->setBuffer(*ringBuffer.uniformBuffer, 0, uniformBinding);
    encoder->setBuffer(*ringBuffer.pointLightBuffer, 0, pointLightBinding);
    // Slots match litBindings: texture 0 shadow map, 1 number atlas, 2 material array, 4 sky;
    // samplers 0 shadow compare, 1 material, 2 linear clamp.
    encoder->setTexture(*m_shadowDepthTexture, textureBinding(0));
    encoder->setTexture(*m_numberAtlasTexture, textureBinding(1));
    encoder->setTexture(*bank.normalHeightArray(), textureBinding(2));
    encoder->setTexture(*bank.hdriEnvTexture(), textureBinding(4));
    encoder->setSampler(*m_shadowCompareSampler, samplerBinding(0));
    encoder->setSampler(*m_anisoRepeatSampler, samplerBinding(1));
    encoder->setSampler(*m_linearClampSampler, samplerBinding(2));

    // After the pre-pass the sky is drawn only where nothing is (its triangle lies at the far
    // end of the depth range) and the lit stages only for the nearest surface, whose depth
    // the pre-pass left: their vertex stages compute the same invariant positions.
    encoder->setRenderPipelineState(*m_pipelines->skyHDRPSO);
    // With no pre-pass, the sky goes first with depth ignored and unwritten, and the geometry
    // after it writes depth over it.
    encoder->setDepthStencilState(hasDepthPrePass ? *m_depthReadOnlyState : *m_depthDisabledState);
    encoder->drawPrimitives(0, 3);

    // Without a pre-pass the geometry tests and writes depth itself; with one it only tests,
    // passing where its depth equals the pre-pass's.
    encoder->setDepthStencilState(hasDepthPrePass ? *m_depthReadOnlyState : *m_depthReadWriteState);
    encodeTerrainAndMeshes(*encoder, TerrainAndMeshShading::lit, ringBuffer, batches);

    // Water last, testing but not writing depth, so it blends over the opaque scene and is hidden
    // behind nearer geometry.
    if (m_world->showWaterPlane()) {
        encoder->setRenderPipelineState(*m_pipelines->waterHDRPSO);
        encoder->setDepthStencilState(*m_depthReadOnlyState);
        encoder->setBuffer(*m_waterVB, 0, vertexBinding);
        // Six indices: the two triangles of the baked quad.
        encoder->drawIndexedPrimitives(6, *m_waterIB, 0);
    }
    encoder->endEncoding();
}

// Draws the half-size bloom target from the scene, with or without the light shafts.
void VollaryMetal4Renderer::encodeBloomPass(CommandBuffer& commandBuffer,
                                            const FrameSlotBuffers& ringBuffer, bool lightShafts)
{
    RenderPassDescriptor pass;
    // Old contents are not loaded; the pass draws one triangle of the full-screen vertex stage
    // over the target.
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{
        m_bloomGodRayTex, nullptr, LoadAction::dontCare, StoreAction::store, {}};
    // No bloom texture: this pass makes it from the scene colour and depth.
    encodePostPass(commandBuffer, pass,
                   lightShafts ? *m_pipelines->bloomAndGodRayPSO : *m_pipelines->bloomPSO,
                   ringBuffer, nullptr);
}

// Composites scene and bloom into the final target, with or without the lens blur.
void VollaryMetal4Renderer::encodeCompositePass(CommandBuffer& commandBuffer,
                                                const FrameSlotBuffers& ringBuffer,
                                                const FinalColorTarget& finalColorTexture,
                                                bool lensBlur)
{
    RenderPassDescriptor pass;
    // The window's drawable for an on-screen frame, the capture texture for an offscreen one.
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{finalColorTexture.texture,
                                                               finalColorTexture.drawable,
                                                               LoadAction::dontCare,
                                                               StoreAction::store,
                                                               {}};
    encodePostPass(commandBuffer, pass,
                   lensBlur ? *m_pipelines->cinemaCompositePSO : *m_pipelines->sharpCompositePSO,
                   ringBuffer, m_bloomGodRayTex.get());
}

void VollaryMetal4Renderer::encodePostPass(CommandBuffer& commandBuffer,
                                           const RenderPassDescriptor& pass,
                                           GraphicsPipeline& pipeline,
                                           const FrameSlotBuffers& ringBuffer, Texture* bloom)
{
    const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return;
    }
    // Every post pass reads the scene colour and depth; the bloom texture is bound at texture 2
    // only when one is given, as for the composite.
    encoder->setRenderPipelineState(pipeline);
    encoder->setBuffer(*ringBuffer.uniformBuffer, 0, uniformBinding);
    encoder->setTexture(*m_hdrColorTex, textureBinding(0));
    encoder->setTexture(*m_sceneDepthTex, textureBinding(1));
    if (bloom != nullptr) {
        encoder->setTexture(*bloom, textureBinding(2));
    }
    encoder->setSampler(*m_linearClampSampler, samplerBinding(0));
    // Three vertices from the full-screen vertex stage, with no vertex buffer.
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();
}

bool VollaryMetal4Renderer::ensureCaptureTargets(std::uint32_t width, std::uint32_t height)
{
    // Reused while the size matches; a size change replaces both.
    if (m_captureTexture != nullptr && m_captureTexture->width() == width &&
        m_captureTexture->height() == height && m_captureBuffer != nullptr) {
        return true;
    }
    m_captureTexture =
        m_device->makeTexture({.pixelFormat = PixelFormat::bgra8Unorm,
                               .width = width,
                               .height = height,
                               .usage = TextureUsage::renderTarget | TextureUsage::shaderRead});
    // Four bytes a pixel: 1920 by 1080 needs 8,294,400 bytes.
    m_captureBuffer = m_device->makeBuffer(std::uint64_t{width} * height * 4, StorageMode::shared);
    if (m_captureTexture == nullptr || m_captureBuffer == nullptr) {
        // Both are dropped together, so the next call starts from nothing rather than reuse half a
        // pair.
        m_captureTexture = nullptr;
        m_captureBuffer = nullptr;
        return false;
    }
    return true;
}

// Draws one frame into the capture texture, reads it back in the same command buffer, waits for
// it, and returns the image with the GPU time.
VollaryMetal4Renderer::OffscreenFrame
VollaryMetal4Renderer::renderOffscreenRetinaFrame(std::int64_t width, std::int64_t height,
                                                  platform::image::RGBA8Image recycled)
{
    // Sides must fit 32 bits; zero, negative or larger sizes give an empty result before a slot is
    // taken.
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) {
        return {};
    }
    // Like an on-screen frame, the capture writes a frame slot's buffers, so it waits for one.
    const std::size_t slot = m_inFlightSemaphore->acquire();
    ensureHDRTargets(width, height);
    const auto imageWidth = static_cast<std::uint32_t>(width);
    const auto imageHeight = static_cast<std::uint32_t>(height);
    // The HDR targets now have the capture's size, so the next on-screen frame makes them again
    // when its size differs.
    if (!ensureCaptureTargets(imageWidth, imageHeight)) {
        m_inFlightSemaphore->release(slot);
        return {};
    }
    auto commandBuffer = m_commandQueue->makeCommandBuffer();
    if (commandBuffer == nullptr) {
        m_inFlightSemaphore->release(slot);
        return {};
    }

    const double start = currentSeconds();
    // The capture texture takes the drawable's place; there is no present and no tap.
    encodeMultiPassCinemaFrame(*commandBuffer, {nullptr, m_captureTexture}, width, height,
                               m_frameSlotBuffers[slot]);
    // The read-back travels in the frame's own command buffer. The capture is waited for
    // before the next one can start, so one target and buffer serve every capture.
    commandBuffer->copy(*m_captureTexture, 0, 0, *m_captureBuffer, 0);
    // A failed commit forgets the shadow signature, as for on-screen frames.
    const bool committed = commandBuffer->commit();
    if (!committed) {
        m_shadowCasterSignature.clear();
    }
    // A second reference to read the status after commandBuffer is moved away.
    const std::shared_ptr<CommandBuffer> frameCommands = commandBuffer;
    std::promise<double> completion;
    auto completed = completion.get_future();
    // The promise lives on this stack; completed.get() below waits for the handler to set it.
    m_inFlightSemaphore->releaseOnCompletion(
        slot, committed ? std::move(commandBuffer) : nullptr,
        [&completion] { completion.set_value(currentSeconds()); });
    // Blocks the caller until the frame completes; the time spans encoding, submission and GPU
    // work.
    const double end = completed.get();
    const double gpuMs = (end - start) * 1000;
    // A failed commit or an incomplete run keeps the time but returns no image.
    if (!committed || frameCommands->status() != CommandBufferStatus::completed) {
        return {std::nullopt, gpuMs};
    }

    // The recycled image's pixel vector is reused; resize allocates only when its capacity is
    // short of the new size.
    platform::image::RGBA8Image image = std::move(recycled);
    image.width = imageWidth;
    image.height = imageHeight;
    image.pixels.resize(std::size_t{imageWidth} * imageHeight * 4);
    PixelConversion::convertBGRXToOpaqueRGBA(m_captureBuffer->contents(), image.pixels);
    return {std::move(image), gpuMs};
}
