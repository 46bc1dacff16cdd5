// The table's furniture: the brass oil lamps that light it and the goblet beside the board.

#include "BrimmochPalette.h"
#include "tools/brimmoch-meshes/BrimmochStems.h"
#include "tools/brimmoch-meshes/Lathe.h"
#include "tools/brimmoch-meshes/Sweep.h"

#include <cmath>
#include <numbers>

namespace brimmoch::meshes {

namespace {

constexpr float degrees = std::numbers::pi_v<float> / 180.0f;

float fontLobes(float theta, float height)
{
    return fluteGroove(theta, 12, 1.5f) * heightBand(height, 1.7f, 2.02f, 0.05f);
}

float gobletGadroons(float theta, float height)
{
    return fluteGroove(theta, 14, 1.0f) * heightBand(height, 0.76f, 1.12f, 0.08f) +
           fluteGroove(theta, 8, 1.0f) * heightBand(height, 0.43f, 0.57f, 0.03f);
}

} // namespace

Mesh buildBrassOilLamp()
{
    // Drawn at 0.95 from 0.02: the flame's middle at 2.33 lands at the height 2.22 of the
    // lamp's point light, straight above the lamp's foot.
    LatheProfile profile({0.0f, 0.0f}, palette::brass);
    profile.lineTo({0.5f, 0.0f})
        .crease()
        .arcTo({0.54f, 0.04f}, {0.5f, 0.04f}, 2)
        .lineTo({0.54f, 0.07f})
        .arcTo({0.5f, 0.11f}, {0.5f, 0.07f}, 2)
        .crease()
        .lineTo({0.46f, 0.11f})
        .arcTo({0.2f, 0.28f}, {0.2f, -0.02f}, 4)
        .lineTo({0.1f, 0.32f})
        .lineTo({0.07f, 0.5f}, 2)
        .arcTo({0.15f, 0.58f}, {0.07f, 0.58f}, 2)
        .arcTo({0.07f, 0.66f}, {0.07f, 0.58f}, 2)
        .lineTo({0.06f, 1.1f}, 4)
        .arcTo({0.13f, 1.17f}, {0.06f, 1.17f}, 2)
        .arcTo({0.06f, 1.24f}, {0.06f, 1.17f}, 2)
        .lineTo({0.06f, 1.5f}, 2)
        .crease()
        .lineTo({0.36f, 1.53f})
        .arcTo({0.4f, 1.57f}, {0.36f, 1.57f}, 2)
        .arcTo({0.36f, 1.61f}, {0.36f, 1.57f}, 2)
        .crease()
        .lineTo({0.12f, 1.63f})
        .crease();
    // The oil font: a flattened sphere, lobed by the modulation below.
    for (int step = 0; step <= 8; ++step) {
        const float angle = (-65.0f + 130.0f * static_cast<float>(step) / 8.0f) * degrees;
        profile.lineTo({0.37f * std::cos(angle), 1.86f + 0.2f * std::sin(angle)});
    }
    profile.crease()
        .lineTo({0.1f, 2.06f})
        .lineTo({0.1f, 2.14f})
        .crease()
        .lineTo({0.12f, 2.15f})
        .crease()
        .lineTo({0.12f, 2.18f})
        .crease()
        .lineTo({0.04f, 2.18f})
        .surface(palette::wick)
        .lineTo({0.025f, 2.24f})
        .crease()
        .lineTo({0.0f, 2.24f});
    // Two columns a lobe: a lamp stands at the table's corners, some sixty pixels high.
    LatheOptions options;
    options.segments = 24;
    options.radialModulation = [](float theta, float height, float radius) {
        return radius - 0.022f * fontLobes(theta, height);
    };
    options.colorShade = [](float theta, float height) {
        return 1.0f - 0.35f * fontLobes(theta, height);
    };
    Mesh lamp = lathe(profile, options);

    LatheProfile flameProfile({0.0f, 2.2f}, palette::flame);
    flameProfile.lineTo({0.04f, 2.24f})
        .lineTo({0.06f, 2.3f})
        .lineTo({0.05f, 2.36f})
        .lineTo({0.03f, 2.42f})
        .lineTo({0.0f, 2.5f});
    LatheOptions flameOptions;
    flameOptions.segments = 12;
    lamp.append(lathe(flameProfile, flameOptions));

    // Two loop handles, one either side so that the lamp stays centred over its foot; each
    // runs out of the font, round a half circle and back in.
    std::vector<glm::vec3> handlePath{{0.25f, 1.98f, 0.0f}};
    for (int step = 0; step <= 8; ++step) {
        const float angle = (120.0f - 240.0f * static_cast<float>(step) / 8.0f) * degrees;
        handlePath.push_back(
            {0.42f + 0.16f * std::cos(angle), 1.85f + 0.16f * std::sin(angle), 0.0f});
    }
    handlePath.push_back({0.26f, 1.72f, 0.0f});
    const Mesh handle =
        tube(handlePath, std::vector<float>(handlePath.size(), 0.025f), 6, palette::brass);
    lamp.append(handle);
    lamp.append(placed(handle, glm::vec3(0.0f), 0.0f, {-1.0f, 1.0f, 1.0f}));
    return lamp;
}

Mesh buildCarvedGoblet()
{
    // Drawn at 1.05 beside the board: 1.6 high and 1 across the lip.
    LatheProfile profile({0.0f, 0.0f}, palette::silver);
    profile.lineTo({0.4f, 0.0f})
        .surface(palette::gold)
        .lineTo({0.42f, 0.03f})
        .crease()
        .lineTo({0.36f, 0.06f})
        .surface(palette::silver)
        .arcTo({0.12f, 0.2f}, {0.12f, -0.06f}, 4)
        .lineTo({0.07f, 0.3f})
        .lineTo({0.065f, 0.42f})
        .surface(palette::gold)
        .arcTo({0.15f, 0.5f}, {0.065f, 0.5f}, 2)
        .arcTo({0.065f, 0.58f}, {0.065f, 0.5f}, 2)
        .surface(palette::silver)
        .lineTo({0.06f, 0.68f})
        .lineTo({0.09f, 0.72f});
    // The bowl, widening like a quarter circle, its top band gilt.
    constexpr int bowlSteps = 10;
    for (int step = 1; step <= bowlSteps; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(bowlSteps);
        const float height = 0.72f + 0.78f * t;
        if (step == bowlSteps - 1) {
            profile.surface(palette::gold);
        }
        profile.lineTo({0.09f + 0.39f * std::sqrt(1.0f - (1.0f - t) * (1.0f - t)), height});
    }
    profile.arcTo({0.455f, 1.525f}, {0.455f, 1.5f}, 2)
        .arcTo({0.43f, 1.5f}, {0.455f, 1.5f}, 2)
        .surface(palette::silver)
        .lineTo({0.42f, 1.4f})
        .lineTo({0.41f, 1.32f})
        .surface(palette::wine)
        .lineTo({0.0f, 1.32f}, 2);
    // Three columns a gadroon of the bowl, five and a quarter of the knop: the goblet stands
    // beside the board, over a hundred pixels high.
    LatheOptions options;
    options.segments = 42;
    options.radialModulation = [](float theta, float height, float radius) {
        return radius - 0.024f * gobletGadroons(theta, height);
    };
    options.colorShade = [](float theta, float height) {
        return 1.0f - 0.3f * gobletGadroons(theta, height);
    };
    return lathe(profile, options);
}

} // namespace brimmoch::meshes
