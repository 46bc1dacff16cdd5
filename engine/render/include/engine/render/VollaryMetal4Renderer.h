#pragma once

// The tabletop's renderer. Every frame it draws the current world into the window's
// swapchain in four passes (the sun's shadow map, the HDR scene of sky, terrain, instanced
// meshes and water, bloom with light shafts at half size, and the depth-of-field, tone-mapping
// composite), with at most three frames in flight; on request it renders the same frame into
// an offscreen image and waits for it.
//
// The renderer holds the world and the mesh vault, draws the vault's meshes for the stems the
// world's draw list names (stems without a mesh are left out) and binds the vault's material
// and sky bank. It is created, drawn and asked for offscreen frames on the main thread; only
// the completion of a frame happens on another thread, which records the frame's time and
// frees its frame slot.

#include "engine/render/VollaryGlobalUniforms.h"
#include "engine/render/WindowFrame.h"
#include "engine/world/VollaryWorldProtocol.h"
#include "platform/gpu/Forward.h"
#include "platform/gpu/PixelFormat.h"
#include "platform/image/RGBA8Image.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

class ShaderLibrary;
class VollaryLoadedMesh;
class VollaryMeshVault;
class VollaryPBRAndIBLBank;
class WindowFrameTap;

// Whether the scene pass first lays down the depth of the terrain and the meshes, so that their
// lit fragment stage runs once per pixel. The picture is the same either way.
enum class DepthPrePass { off, on };
// Whether the sun's shadow map is drawn every frame or only when a caster or the sun has moved
// since it was last drawn. The picture is the same either way.
enum class ShadowMapUpdates { everyFrame, whenCastersMove };
// Whether the passes after the scene always gather the light shafts and the lens blur, or only
// in frames where either can reach a pixel. The picture is the same either way.
enum class PostEffectPasses { always, whereTheyReach };

struct RendererOptions {
    DepthPrePass depthPrePass = DepthPrePass::on;
    ShadowMapUpdates shadowMapUpdates = ShadowMapUpdates::whenCastersMove;
    PostEffectPasses postEffectPasses = PostEffectPasses::whereTheyReach;
};

class VollaryMetal4Renderer {
public:
    static constexpr std::int64_t instanceCapacity = 3072;
    static constexpr std::size_t framesInFlight = 3;

    // An offscreen frame: the opaque image (alpha 255), or none when it could not be made,
    // and the milliseconds from the start of encoding to the frame's completion.
    struct OffscreenFrame {
        std::optional<platform::image::RGBA8Image> image;
        double gpuMs = 0;
    };

    // None, without a reason, when there is no device or anything the renderer needs cannot
    // be made: the command queue, the shader program (an entry point that does not compile
    // or is missing), a depth state, sampler, texture, buffer or pipeline. Reads the world's
    // environment once, for the terrain's colours.
    static std::shared_ptr<VollaryMetal4Renderer>
    make(std::shared_ptr<platform::gpu::Device> device, std::shared_ptr<VollaryWorldProtocol> world,
         std::shared_ptr<VollaryMeshVault> vault);
    // The same with another source text for the shader program, and other options.
    static std::shared_ptr<VollaryMetal4Renderer>
    make(std::shared_ptr<platform::gpu::Device> device, std::shared_ptr<VollaryWorldProtocol> world,
         std::shared_ptr<VollaryMeshVault> vault, std::string_view shaderSource,
         RendererOptions options = {});

    // Starts, on a thread of its own, what make does before it needs a device: reading and
    // checking the shader program kept from the previous start. A process that calls it as
    // soon as it starts has that done while it opens its window; make then takes the result
    // instead of reading the program again.
    static void prepareStart();

    // Waits for the frames in flight.
    ~VollaryMetal4Renderer();
    VollaryMetal4Renderer(const VollaryMetal4Renderer&) = delete;
    VollaryMetal4Renderer& operator=(const VollaryMetal4Renderer&) = delete;

    // One display frame into the view: ticks onFrameStep with the bounded time since the
    // previous draw, waits for a frame slot, encodes and presents.
    void draw(platform::gpu::Swapchain& in);
    // The targets follow the drawable's size in draw, so a size change needs nothing here.
    void mtkView(platform::gpu::Swapchain& view, std::uint32_t drawableSizeWillChangeWidth,
                 std::uint32_t drawableSizeWillChangeHeight);

    // The current frame rendered at width × height into a new image, waited for. Takes a
    // frame slot like an on-screen frame; leaves the render targets at this size until the
    // next on-screen frame, and keeps the capture's own target and read-back buffer for the
    // next capture of the same size. (none, 0) when the image's target or the command buffer
    // cannot be made. The new image takes over the pixel storage of recycled, an image of an
    // earlier frame that a caller of many frames hands back, so that each frame need not fault
    // in fresh pages.
    OffscreenFrame renderOffscreenRetinaFrame(std::int64_t width, std::int64_t height,
                                              platform::image::RGBA8Image recycled = {});

    const std::shared_ptr<platform::gpu::Device>& device() const { return m_device; }
    // The last completed on-screen frame, from the start of its encoding; 0 before the first.
    double lastRenderFrameMs() const { return m_completedFrameTimes->lastRenderFrameMs.load(); }
    double smoothedFPS() const { return m_completedFrameTimes->smoothedFPS.load(); }
    const std::function<void(float)>& onFrameStep() const { return m_onFrameStep; }
    void setOnFrameStep(std::function<void(float)> onFrameStep)
    {
        m_onFrameStep = std::move(onFrameStep);
    }
    // Encodes further passes into an on-screen frame after its composite, before it is
    // presented: the application's 2D layer.
    using OverlayEncoder = std::function<void(platform::gpu::CommandBuffer&,
                                              const std::shared_ptr<platform::gpu::Drawable>&)>;
    void setOnEncodeOverlay(OverlayEncoder onEncodeOverlay)
    {
        m_onEncodeOverlay = std::move(onEncodeOverlay);
    }

    using WindowFrame = ::WindowFrame;
    using WindowFrameListener = ::WindowFrameListener;
    // While a listener is set, every on-screen frame is copied out in its own command buffer
    // and handed to the listener, in order, on a thread of its own once the GPU has finished
    // the frame; the draw never waits for the copy or the listener, and a frame is skipped when
    // the few copies before it are still on their way. Without a listener nothing is copied.
    // Main thread; returns once a call of the previous listener in progress has returned, so
    // a listener must not set the listener itself.
    void setWindowFrameListener(WindowFrameListener listener);
    // The same for the frame as the 3D stage leaves it, before the application's 2D layer (the
    // HUD and the creator studio's own controls) is drawn over it: the game's picture alone.
    void setSceneFrameListener(WindowFrameListener listener);
    struct DrawableSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // The drawable of the last on-screen frame, the size of the frames the tap hands over;
    // (0, 0) before the first. Any thread.
    DrawableSize lastDrawableSize() const;

private:
    // What one frame in flight writes: its instances, its lights and its uniform block.
    struct FrameSlotBuffers {
        std::shared_ptr<platform::gpu::Buffer> instanceRingBuffer;
        std::shared_ptr<platform::gpu::Buffer> pointLightBuffer;
        std::shared_ptr<platform::gpu::Buffer> uniformBuffer;
    };
    // The colour attachment of the composite: the window's drawable or an offscreen texture.
    struct FinalColorTarget {
        std::shared_ptr<platform::gpu::Drawable> drawable;
        std::shared_ptr<platform::gpu::Texture> texture;
    };
    struct Pipelines;
    // What the renderer keeps of a vault mesh beside its vertex records: the positions alone,
    // for the passes that draw only depth, and its triangles grouped by the one projection of
    // the material that covers them.
    struct MeshDrawData;
    struct MeshDrawTable;
    // One instanced draw of a vault mesh: count instances from position offset of the ring.
    struct MeshBatch {
        std::shared_ptr<const VollaryLoadedMesh> mesh;
        const MeshDrawData* drawData = nullptr;
        std::int64_t offset = 0;
        std::int64_t count = 0;
    };
    // Written by the completion thread. The frames in flight share this rather than the
    // renderer: a handler that held the renderer could be left with the last reference, and
    // the renderer's destructor, which waits for that thread, would then run on it.
    struct CompletedFrameTimes {
        std::atomic<double> lastRenderFrameMs = 0;
        std::atomic<double> smoothedFPS = 120;
    };

    VollaryMetal4Renderer();

    // The steps of make after the device, queue, world and vault are set; each false when
    // something it makes cannot be made.
    bool makeDepthStates();
    bool makeSamplers();
    bool makeShadowMap();
    bool makePipelines(const ShaderLibrary& library,
                       const std::shared_ptr<platform::gpu::PipelineCache>& pipelineCache);
    bool makeBakedGeometry();
    bool makeFrameSlotBuffers();
    // The draw data of every mesh of the vault, read back from its buffers.
    bool makeMeshDrawData();
    // The number atlas's texture filled with its pixels, which are drawn straight into the
    // buffer it is filled from; none when the texture cannot be made or filled.
    static std::shared_ptr<platform::gpu::Texture>
    buildNumberAtlasTexture(platform::gpu::Device& device,
                            platform::gpu::CommandQueue& commandQueue);
    void ensureHDRTargets(std::int64_t width, std::int64_t height);
    // False when the capture's target or read-back buffer cannot be made.
    bool ensureCaptureTargets(std::uint32_t width, std::uint32_t height);

    // The four passes of a frame, after its lights, instances and uniforms are written into
    // the frame slot's buffers.
    void encodeMultiPassCinemaFrame(platform::gpu::CommandBuffer& commandBuffer,
                                    const FinalColorTarget& finalColorTexture, std::int64_t width,
                                    std::int64_t height, const FrameSlotBuffers& ringBuffer);
    // Writes the world's current scene into the slot's buffers; the draws of its meshes.
    std::vector<MeshBatch> writeFrameRecords(const FrameSlotBuffers& ringBuffer, std::int64_t width,
                                             std::int64_t height);
    // The draws of batches, within the slot's instances, that the camera can see; the camera's
    // passes draw only these.
    static std::vector<MeshBatch> batchesInView(const FrameSlotBuffers& ringBuffer,
                                                std::span<const MeshBatch> batches);
    // Every triangle of the batches, from their positions alone.
    void drawMeshBatchDepth(platform::gpu::RenderCommandEncoder& encoder,
                            const FrameSlotBuffers& ringBuffer, std::span<const MeshBatch> batches);
    // Where the device lets a window of the instance ring start, in bytes.
    std::uint64_t instanceOffsetAlignment() const;
    // The batches lit: each group of triangles that one world axis's projection covers, where
    // the instances turn it, with that axis's lit stage; the rest with the full one.
    void drawLitMeshBatches(platform::gpu::RenderCommandEncoder& encoder,
                            const FrameSlotBuffers& ringBuffer, std::span<const MeshBatch> batches);
    // Draws the shadow map unless it already shows these casters under this sun.
    void encodeShadowPassWhenCastersMoved(platform::gpu::CommandBuffer& commandBuffer,
                                          const FrameSlotBuffers& ringBuffer,
                                          std::span<const MeshBatch> batches);
    // False when the pass could not be encoded.
    bool encodeShadowPass(platform::gpu::CommandBuffer& commandBuffer,
                          const FrameSlotBuffers& ringBuffer, std::span<const MeshBatch> batches);
    // The depth of the terrain and the meshes, into the scene's depth target.
    void encodeDepthPrePass(platform::gpu::CommandBuffer& commandBuffer,
                            const FrameSlotBuffers& ringBuffer, std::span<const MeshBatch> batches);
    // The terrain and the meshes, their depth alone or lit.
    enum class TerrainAndMeshShading { depthOnly, lit };
    void encodeTerrainAndMeshes(platform::gpu::RenderCommandEncoder& encoder,
                                TerrainAndMeshShading shading, const FrameSlotBuffers& ringBuffer,
                                std::span<const MeshBatch> batches);
    void encodeScenePass(platform::gpu::CommandBuffer& commandBuffer,
                         const FrameSlotBuffers& ringBuffer, std::span<const MeshBatch> batches,
                         const VollaryPBRAndIBLBank& bank);
    // Whether the frame's light shafts and lens blur can reach a pixel.
    struct PostEffects {
        bool lensBlur = true;
        bool lightShafts = true;
    };
    PostEffects postEffectsOf(const FrameSlotBuffers& ringBuffer,
                              std::span<const MeshBatch> batches) const;
    void encodeBloomPass(platform::gpu::CommandBuffer& commandBuffer,
                         const FrameSlotBuffers& ringBuffer, bool lightShafts);
    void encodeCompositePass(platform::gpu::CommandBuffer& commandBuffer,
                             const FrameSlotBuffers& ringBuffer,
                             const FinalColorTarget& finalColorTexture, bool lensBlur);
    // A full-screen pass over the HDR scene's colour and depth, and the bloom when given.
    void encodePostPass(platform::gpu::CommandBuffer& commandBuffer,
                        const platform::gpu::RenderPassDescriptor& pass,
                        platform::gpu::GraphicsPipeline& pipeline,
                        const FrameSlotBuffers& ringBuffer, platform::gpu::Texture* bloom);
    VollaryGlobalUniforms makeGlobalUniforms(float aspectRatio, std::int64_t pointLightCount);
    static double currentSeconds();

    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::CommandQueue> m_commandQueue;
    std::shared_ptr<VollaryMeshVault> m_vault;
    std::shared_ptr<VollaryWorldProtocol> m_world;
    std::unique_ptr<Pipelines> m_pipelines;
    std::shared_ptr<platform::gpu::DepthStencilState> m_depthReadWriteState;
    std::shared_ptr<platform::gpu::DepthStencilState> m_depthReadOnlyState;
    std::shared_ptr<platform::gpu::DepthStencilState> m_depthDisabledState;
    std::shared_ptr<platform::gpu::Sampler> m_anisoRepeatSampler;
    std::shared_ptr<platform::gpu::Sampler> m_trilinearRepeatSampler;
    std::shared_ptr<platform::gpu::Sampler> m_linearClampSampler;
    std::shared_ptr<platform::gpu::Sampler> m_shadowCompareSampler;
    std::shared_ptr<platform::gpu::Texture> m_shadowDepthTexture;
    std::shared_ptr<platform::gpu::Texture> m_numberAtlasTexture;
    RendererOptions m_options;
    // What the shadow map shows; empty until it is first drawn.
    std::vector<std::byte> m_shadowCasterSignature;
    // The offscreen capture's colour target and the shared buffer it is copied into.
    std::shared_ptr<platform::gpu::Texture> m_captureTexture;
    std::shared_ptr<platform::gpu::Buffer> m_captureBuffer;
    // Replaced when the size changes; a frame in flight keeps the ones it uses alive.
    std::shared_ptr<platform::gpu::Texture> m_hdrColorTex;
    std::shared_ptr<platform::gpu::Texture> m_sceneDepthTex;
    std::shared_ptr<platform::gpu::Texture> m_bloomGodRayTex;
    std::int64_t m_cachedTargetWidth = 0;
    std::int64_t m_cachedTargetHeight = 0;
    glm::mat4 m_previousViewProj{1.0f};
    bool m_hasPreviousVP = false;
    std::shared_ptr<platform::gpu::Buffer> m_terrainVB;
    std::shared_ptr<platform::gpu::Buffer> m_terrainPositions;
    std::shared_ptr<platform::gpu::Buffer> m_terrainIB;
    std::int64_t m_terrainIndexCount = 0;
    std::shared_ptr<platform::gpu::Buffer> m_waterVB;
    std::shared_ptr<platform::gpu::Buffer> m_waterIB;
    // By the vault's meshes, which the renderer holds.
    std::unique_ptr<MeshDrawTable> m_meshDrawTable;
    std::array<FrameSlotBuffers, framesInFlight> m_frameSlotBuffers;
    std::function<void(float)> m_onFrameStep;
    OverlayEncoder m_onEncodeOverlay;
    // Made with the first listener; every frame it copies keeps it alive until it completes.
    std::shared_ptr<WindowFrameTap> m_windowFrameTap;
    std::shared_ptr<WindowFrameTap> m_sceneFrameTap;
    // Width in the high half.
    std::atomic<std::uint64_t> m_lastDrawableSize = 0;
    std::uint64_t m_onScreenFrameCount = 0;
    double m_lastFrameTimestamp = 0;
    std::shared_ptr<CompletedFrameTimes> m_completedFrameTimes;
    // Last, so that it is destroyed first: it waits for the frames still in flight.
    std::unique_ptr<platform::gpu::FrameSlots> m_inFlightSemaphore;
};
