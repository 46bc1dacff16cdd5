/*
 * Draws a fixed studio scene into offscreen color and depth textures: a floor plus up to six
 * loaded hero meshes. The color is read back and saved as a PNG. make builds the command queue,
 * two pipelines from one GLSL source and a depth state, and returns null if any of them fails.
 * auditAndRenderShowcaseProof drives the rest. loadHeroes supplies the meshes and their audits.
 * render writes one uniform record per draw into a shared buffer, encodes the floor and then each
 * hero, and waits for the GPU. The pixels are then converted and written. Each stage that can fail
 * reports its own picture status.
 */
#include "asset-io/herokit/TeskMetal4HeroShowcaseRendererV1040.h"

#include "HeroShowcaseGLSL.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/ShaderCompiler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Texture.h"
#include "platform/image/PNGCodec.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <system_error>
#include <glm/geometric.hpp>

using namespace platform::gpu;

namespace {

// The single-precision π the projection is defined with.
constexpr float showcasePi = 3.1415925f;
// Vertical field of view; makePerspective halves it, so 44 degrees becomes a 22-degree half-angle.
constexpr float fieldOfViewDegrees = 44.0f;
constexpr float nearPlane = 0.1f;
constexpr float farPlane = 80.0f;
constexpr glm::vec4 cameraPosition{0.0f, 3.85f, 9.2f, 1.0f};
constexpr glm::vec4 sunDirection{0.55f, 0.85f, 0.65f, 0.0f};
// Both the clear color and the hero uniforms' camera position are fixed here. The camera position
// is independent of the eye used to build the view matrix.
constexpr ClearColor clearColor{0.04, 0.06, 0.11, 1.0};
// Two triangles. The floor is drawn without any vertex buffer bound.
constexpr std::uint32_t floorVertexCount = 6;

// Binding slots shared by the pipeline layouts in make and the setBuffer calls in render; the two
// must stay in step.
constexpr std::uint32_t vertexBinding = 0;
constexpr std::uint32_t uniformBinding = 1;

// The shaders' HeroUniforms block (std140).
struct HeroUniforms {
    glm::mat4 mvp;
    glm::mat4 model;
    glm::vec4 camPos;
    glm::vec4 sunDir;
};
// Two 64-byte matrices plus two 16-byte vectors pack to 160 bytes with no padding, which is what
// the std140 block expects. Any member change that alters the size trips this check.
static_assert(sizeof(HeroUniforms) == 160);

// Compiles the shared GLSL source for one stage, defining HERO_ENTRY_<entry> as 1 so the
// preprocessor picks that stage's code. The resulting module must still expose "main". Returns
// null if compilation fails, module creation fails or "main" is missing.
std::shared_ptr<ShaderModule> compileEntry(Device& device, std::string_view entry,
                                           ShaderStage stage)
{
    const std::array<ShaderMacro, 1> macros{{{"HERO_ENTRY_" + std::string(entry), "1"}}};
    const SpirvCompilation compilation = compileGLSL(heroShowcaseGLSL, stage, entry, macros);
    if (!compilation.succeeded()) {
        return nullptr;
    }
    auto module = device.makeShaderModule(compilation.words, stage);
    if (module == nullptr || !module->hasEntryPoint("main")) {
        return nullptr;
    }
    return module;
}

// Both stages must compile or no pipeline is made. The BGRA8 color format and depth32Float depth
// format must match the textures created in auditAndRenderShowcaseProof.
std::shared_ptr<GraphicsPipeline> makePipeline(const std::shared_ptr<Device>& device,
                                               std::string_view vertexEntry,
                                               std::string_view fragmentEntry,
                                               std::vector<ResourceBinding> bindings)
{
    auto vertexShader = compileEntry(*device, vertexEntry, ShaderStage::vertex);
    auto fragmentShader = compileEntry(*device, fragmentEntry, ShaderStage::fragment);
    if (vertexShader == nullptr || fragmentShader == nullptr) {
        return nullptr;
    }
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader = std::move(vertexShader);
    descriptor.fragmentShader = std::move(fragmentShader);
    descriptor.colorAttachment =
        ColorAttachmentPipelineDescriptor{.pixelFormat = PixelFormat::bgra8Unorm};
    descriptor.depthAttachmentPixelFormat = PixelFormat::depth32Float;
    descriptor.bindings = std::move(bindings);
    return GraphicsPipeline::make(device, descriptor);
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t multiple)
{
    // Multiples of 0 or 1 return the value unchanged, which also avoids dividing by zero. For
    // example, roundUp(160, 256) is 256 and roundUp(160, 16) is 160.
    return multiple <= 1 ? value : (value + multiple - 1) / multiple * multiple;
}

// BGRA rows from the top become an opaque picture stored without an alpha channel, whatever
// alpha the shaders wrote.
bool writeBGRA8PixelsToPNG(std::span<const std::byte> bgra, std::uint32_t width,
                           std::uint32_t height, const std::filesystem::path& outputURL)
{
    // The buffer must hold exactly four bytes per pixel; a 2 by 3 image needs 24 bytes. The
    // product is formed in 64 bits so large sizes do not wrap.
    if (width < 1 || height < 1 || bgra.size() != std::uint64_t{4} * width * height) {
        return false;
    }
    platform::image::RGBA8Image image{.width = width, .height = height, .pixels = {}};
    image.pixels.resize(bgra.size());
    // Bytes 0 and 2 of each pixel are swapped to turn BGRA into RGBA, and alpha is forced to 255.
    for (std::size_t pixel = 0; pixel < bgra.size(); pixel += 4) {
        image.pixels[pixel] = std::to_integer<std::uint8_t>(bgra[pixel + 2]);
        image.pixels[pixel + 1] = std::to_integer<std::uint8_t>(bgra[pixel + 1]);
        image.pixels[pixel + 2] = std::to_integer<std::uint8_t>(bgra[pixel]);
        image.pixels[pixel + 3] = 255;
    }
    // Failing to create the directory is ignored here; the problem then surfaces as writePNG
    // failing.
    std::error_code ignored;
    std::filesystem::create_directories(outputURL.parent_path(), ignored);
    try {
        platform::image::writePNG(outputURL, image,
                                  {.channels = platform::image::PNGChannels::rgb});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

// Six placements in scene order, each holding a position, a rotation about Y in radians and a
// uniform scale. Loaded heroes beyond the sixth are not drawn.
const std::array<TeskMetal4HeroShowcaseRendererV1040::Slot, 6>
    TeskMetal4HeroShowcaseRendererV1040::slots = {{
        {{-3.8f, 0.0f, -1.5f}, 0.35f, 1.0f},
        {{0.0f, 0.45f, -1.6f}, 0.25f, 1.05f},
        {{3.7f, 0.0f, -1.4f}, -0.35f, 1.12f},
        {{-2.1f, 0.0f, 2.1f}, 0.2f, 0.95f},
        {{0.9f, 0.0f, 2.2f}, 0.12f, 1.02f},
        {{3.4f, 0.05f, 2.0f}, 0.45f, 1.2f},
    }};

// Returns null on a null device or if the queue, either pipeline or the depth state fails to
// build. The hero pipeline reads vertices from a storage buffer at binding 0 and uniforms at
// binding 1; the floor pipeline takes uniforms only. Device and locations are stored only after
// every piece exists.
std::shared_ptr<TeskMetal4HeroShowcaseRendererV1040>
TeskMetal4HeroShowcaseRendererV1040::make(std::shared_ptr<Device> device,
                                          HeroAssetLocations locations)
{
    if (device == nullptr) {
        return nullptr;
    }
    std::shared_ptr<TeskMetal4HeroShowcaseRendererV1040> renderer(
        new TeskMetal4HeroShowcaseRendererV1040());
    renderer->m_commandQueue = device->makeCommandQueue();
    if (renderer->m_commandQueue == nullptr) {
        return nullptr;
    }
    renderer->m_pipeline = makePipeline(device, "hero_vs", "hero_fs",
                                        {{vertexBinding, BindingKind::storageBuffer},
                                         {uniformBinding, BindingKind::uniformBuffer}});
    renderer->m_floorPipeline = makePipeline(device, "studio_floor_vs", "studio_floor_fs",
                                             {{uniformBinding, BindingKind::uniformBuffer}});
    renderer->m_depthState = DepthStencilState::make(
        device, {.depthCompareFunction = CompareFunction::lessEqual, .isDepthWriteEnabled = true});
    if (renderer->m_pipeline == nullptr || renderer->m_floorPipeline == nullptr ||
        renderer->m_depthState == nullptr) {
        return nullptr;
    }
    renderer->m_device = std::move(device);
    renderer->m_locations = std::move(locations);
    return renderer;
}

// Builds a right-handed view matrix whose z axis points from the target to the eye, so the camera
// looks down -z. The basis vectors form the rows of the rotation, and the translation column holds
// -dot(axis, eye). The eye must differ from the target, and up must not be parallel to their
// difference, or normalize yields NaNs.
glm::mat4 TeskMetal4HeroShowcaseRendererV1040::makeLookAt(glm::vec3 eye, glm::vec3 target,
                                                          glm::vec3 up)
{
    const glm::vec3 z = glm::normalize(eye - target);
    const glm::vec3 x = glm::normalize(glm::cross(up, z));
    const glm::vec3 y = glm::cross(z, x);
    return glm::mat4(glm::vec4(x.x, y.x, z.x, 0.0f), glm::vec4(x.y, y.y, z.y, 0.0f),
                     glm::vec4(x.z, y.z, z.z, 0.0f),
                     glm::vec4(-glm::dot(x, eye), -glm::dot(y, eye), -glm::dot(z, eye), 1.0f));
}

glm::mat4 TeskMetal4HeroShowcaseRendererV1040::makePerspective(float fovDeg, float aspect,
                                                               float near, float far)
{
    // f is the cotangent of half the field of view; fovDeg * π / 360 is that half-angle in
    // radians. For 44 degrees, tan(22°) is about 0.404, so f is about 2.475.
    const float f = 1.0f / std::tan(fovDeg * showcasePi / 360.0f);
    // Depth maps to a zero-to-one range with w = -z. At z = -near the clip depth is 0, and at z =
    // -far it equals far with w = far, giving 1.
    return glm::mat4(glm::vec4(f / aspect, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, f, 0.0f, 0.0f),
                     glm::vec4(0.0f, 0.0f, far / (near - far), -1.0f),
                     glm::vec4(0.0f, 0.0f, near * far / (near - far), 0.0f));
}

glm::mat4 TeskMetal4HeroShowcaseRendererV1040::makeTRS(glm::vec3 pos, float rotY, float scale)
{
    const float cosine = std::cos(rotY);
    const float sine = std::sin(rotY);
    // Rotates about Y, scales uniformly and then translates. With rotY 0 and scale 1 this is a
    // pure translation to pos.
    return glm::mat4(glm::vec4(cosine * scale, 0.0f, -sine * scale, 0.0f),
                     glm::vec4(0.0f, scale, 0.0f, 0.0f),
                     glm::vec4(sine * scale, 0.0f, cosine * scale, 0.0f), glm::vec4(pos, 1.0f));
}

glm::mat4 TeskMetal4HeroShowcaseRendererV1040::showcaseViewProjection()
{
    const glm::mat4 view = makeLookAt(cameraEye, cameraTarget, glm::vec3(0.0f, 1.0f, 0.0f));
    // The aspect ratio is computed in float, so an integer division does not truncate it.
    const glm::mat4 projection = makePerspective(
        fieldOfViewDegrees, static_cast<float>(imageWidth) / imageHeight, nearPlane, farPlane);
    return projection * view;
}

std::vector<TeskLoadedTWMSv2HeroV1040> TeskMetal4HeroShowcaseRendererV1040::loadHeroes() const
{
    std::vector<TeskLoadedTWMSv2HeroV1040> heroes;
    // Catalog names are tried in order, and any that fail to load are skipped. A hero's slot
    // therefore follows its position in the returned list, not in the catalog.
    for (const std::string_view filename : TeskBlenderHeroKitCatalogV1040::canonicalFilenames) {
        if (auto hero =
                TeskBlenderHeroKitCatalogV1040::loadTWMSv2(filename, *m_device, m_locations)) {
            heroes.push_back(std::move(*hero));
        }
    }
    return heroes;
}

bool TeskMetal4HeroShowcaseRendererV1040::render(
    const std::vector<TeskLoadedTWMSv2HeroV1040>& heroes, Texture& colorTexture,
    Texture& depthTexture)
{
    const glm::mat4 viewProjection = showcaseViewProjection();
    // At most one draw per slot; audits for extra heroes are still kept by the caller.
    const std::size_t drawnHeroes = std::min(heroes.size(), slots.size());

    // One uniform record per draw, the floor's first, each at an offset the device allows.
    const std::uint64_t stride =
        roundUp(sizeof(HeroUniforms), m_device->limits().minUniformBufferOffsetAlignment);
    // Holds 1 + drawnHeroes records; with a 256-byte stride and six heroes that is 1792 bytes.
    // Shared storage lets the CPU fill it directly before the commit.
    auto uniforms = m_device->makeBuffer(stride * (1 + drawnHeroes), StorageMode::shared);
    if (uniforms == nullptr) {
        return false;
    }
    const auto writeUniforms = [&](std::size_t draw, const glm::mat4& model) {
        const HeroUniforms record{viewProjection * model, model, cameraPosition, sunDirection};
        std::memcpy(uniforms->contents().data() + stride * draw, &record, sizeof(record));
    };
    // Record 0 belongs to the floor, which is drawn in world space with an identity model.
    writeUniforms(0, glm::mat4(1.0f));
    for (std::size_t hero = 0; hero < drawnHeroes; ++hero) {
        const Slot& slot = slots[hero];
        writeUniforms(1 + hero, makeTRS(slot.position, slot.rotationY, slot.scale));
    }

    auto commandBuffer = m_commandQueue->makeCommandBuffer();
    if (commandBuffer == nullptr) {
        return false;
    }
    RenderPassDescriptor pass;
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{
        .texture = colorTexture.shared_from_this(),
        .drawable = nullptr,
        .loadAction = LoadAction::clear,
        .storeAction = StoreAction::store,
        .clearColor = clearColor,
    };
    // Depth is cleared to the far value 1.0 and discarded after the pass, since only the color is
    // read back.
    pass.depthAttachment = RenderPassDepthAttachmentDescriptor{
        .texture = depthTexture.shared_from_this(),
        .loadAction = LoadAction::clear,
        .storeAction = StoreAction::dontCare,
        .clearDepth = 1.0,
    };
    auto encoder = RenderCommandEncoder::make(*commandBuffer, pass);
    if (encoder == nullptr) {
        return false;
    }
    encoder->setDepthStencilState(*m_depthState);
    encoder->setRenderPipelineState(*m_floorPipeline);
    encoder->setBuffer(*uniforms, 0, uniformBinding);
    // The floor goes first under the same lessEqual depth state, so heroes drawn later at equal
    // depth still pass.
    encoder->drawPrimitives(0, floorVertexCount);

    encoder->setRenderPipelineState(*m_pipeline);
    for (std::size_t hero = 0; hero < drawnHeroes; ++hero) {
        const TeskLoadedTWMSv2HeroV1040& mesh = heroes[hero];
        encoder->setBuffer(*mesh.vertexBuffer, 0, vertexBinding);
        // Each hero's record starts at a stride multiple, which keeps the offset on the device's
        // required alignment.
        encoder->setBuffer(*uniforms, stride * (1 + hero), uniformBinding);
        // The mesh's index count is narrowed to 32 bits for the draw call.
        encoder->drawIndexedPrimitives(static_cast<std::uint32_t>(mesh.indexCount),
                                       *mesh.indexBuffer, 0);
    }
    encoder->endEncoding();

    if (!commandBuffer->commit()) {
        return false;
    }
    // Blocks until the GPU finishes, so the read-back that follows sees the finished frame.
    // Success requires a completed status.
    commandBuffer->waitUntilCompleted();
    return commandBuffer->status() == CommandBufferStatus::completed;
}

HeroShowcaseProof TeskMetal4HeroShowcaseRendererV1040::auditAndRenderShowcaseProof(
    const std::filesystem::path& outputURL)
{
    HeroShowcaseProof proof;
    const std::vector<TeskLoadedTWMSv2HeroV1040> heroes = loadHeroes();
    // Audits are collected before rendering, so they are returned even when a later stage fails.
    for (const TeskLoadedTWMSv2HeroV1040& hero : heroes) {
        proof.audits.push_back(hero.audit);
    }

    auto colorTexture = m_device->makeTexture({
        .pixelFormat = PixelFormat::bgra8Unorm,
        .width = imageWidth,
        .height = imageHeight,
        .usage = TextureUsage::shaderRead | TextureUsage::renderTarget,
    });
    auto depthTexture = m_device->makeTexture({
        .pixelFormat = PixelFormat::depth32Float,
        .width = imageWidth,
        .height = imageHeight,
        .usage = TextureUsage::renderTarget,
    });
    // render runs only when both textures exist; any of the three failures reports renderFailed.
    if (colorTexture == nullptr || depthTexture == nullptr ||
        !render(heroes, *colorTexture, *depthTexture)) {
        proof.picture = HeroShowcasePicture::renderFailed;
        return proof;
    }
    const auto pixels = m_commandQueue->readBack(*colorTexture, 0, 0);
    if (!pixels) {
        proof.picture = HeroShowcasePicture::readBackFailed;
        return proof;
    }
    proof.picture = writeBGRA8PixelsToPNG(*pixels, imageWidth, imageHeight, outputURL)
                        ? HeroShowcasePicture::written
                        : HeroShowcasePicture::writeFailed;
    return proof;
}

// Standalone helper that rejects an empty texture or one not in BGRA8 before reading it back and
// encoding it.
bool TeskMetal4HeroShowcaseRendererV1040::writeBGRA8TextureToPNG(
    CommandQueue& queue, Texture& texture, const std::filesystem::path& outputURL)
{
    if (texture.width() < 1 || texture.height() < 1 ||
        texture.pixelFormat() != PixelFormat::bgra8Unorm) {
        return false;
    }
    const auto pixels = queue.readBack(texture, 0, 0);
    return pixels && writeBGRA8PixelsToPNG(*pixels, texture.width(), texture.height(), outputURL);
}
