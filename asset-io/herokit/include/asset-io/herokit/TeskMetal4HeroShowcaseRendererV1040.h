#pragma once

// The hero showcase: the six hero meshes rendered offscreen onto a lit studio floor in one
// fixed camera view and written as a 1600 × 900 PNG, proving that the kit loads and draws. It
// owns its queue, pipelines and depth state and shares nothing with the engine's renderer.

#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"
#include "asset-io/herokit/TeskHeroKitAuditV1040.h"

#include "platform/gpu/Forward.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// What became of the showcase picture.
enum class HeroShowcasePicture {
    written,
    // A texture, the command buffer or the pass could not be made, or the GPU failed.
    renderFailed,
    readBackFailed,
    writeFailed,
};

struct HeroShowcaseProof {
    // The meshes that loaded, in load order, whatever became of the picture.
    std::vector<TeskHeroKitAuditV1040> audits;
    HeroShowcasePicture picture = HeroShowcasePicture::renderFailed;
};

class TeskMetal4HeroShowcaseRendererV1040 {
public:
    static constexpr std::uint32_t imageWidth = 1600;
    static constexpr std::uint32_t imageHeight = 900;

    struct Slot {
        glm::vec3 position;
        float rotationY;
        float scale;
    };
    // Taken in order by the meshes that load.
    static const std::array<Slot, 6> slots;
    static constexpr glm::vec3 cameraEye{0.0f, 3.85f, 9.2f};
    static constexpr glm::vec3 cameraTarget{0.0f, 0.72f, 0.0f};

    // None when the queue, a shader, a pipeline or the depth state cannot be made.
    static std::shared_ptr<TeskMetal4HeroShowcaseRendererV1040>
    make(std::shared_ptr<platform::gpu::Device> device,
         HeroAssetLocations locations = HeroAssetLocations::standard());

    // Loads the canonical meshes, renders them and writes the picture to `outputURL`
    // atomically. No picture is written when rendering or reading back failed. Never throws.
    HeroShowcaseProof auditAndRenderShowcaseProof(const std::filesystem::path& outputURL);

    // The view-projection the picture is rendered with.
    static glm::mat4 showcaseViewProjection();

    // Column-major, right-handed, y up; the projection maps depth to 0 … 1.
    static glm::mat4 makeLookAt(glm::vec3 eye, glm::vec3 target, glm::vec3 up);
    static glm::mat4 makePerspective(float fovDeg, float aspect, float near, float far);
    // Translation × rotation about y × uniform scale.
    static glm::mat4 makeTRS(glm::vec3 pos, float rotY, float scale);

    // Reads back a BGRA8 texture and writes it as an opaque PNG atomically, creating the
    // folder; false when reading back or writing fails.
    static bool writeBGRA8TextureToPNG(platform::gpu::CommandQueue& queue,
                                       platform::gpu::Texture& texture,
                                       const std::filesystem::path& outputURL);

private:
    TeskMetal4HeroShowcaseRendererV1040() = default;

    std::vector<TeskLoadedTWMSv2HeroV1040> loadHeroes() const;
    // False when the pass could not be recorded or the GPU failed.
    bool render(const std::vector<TeskLoadedTWMSv2HeroV1040>& heroes,
                platform::gpu::Texture& colorTexture, platform::gpu::Texture& depthTexture);

    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::CommandQueue> m_commandQueue;
    std::shared_ptr<platform::gpu::GraphicsPipeline> m_pipeline;
    std::shared_ptr<platform::gpu::GraphicsPipeline> m_floorPipeline;
    std::shared_ptr<platform::gpu::DepthStencilState> m_depthState;
    HeroAssetLocations m_locations;
};
