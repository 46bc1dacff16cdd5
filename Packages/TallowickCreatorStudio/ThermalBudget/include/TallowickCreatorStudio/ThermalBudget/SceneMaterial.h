#pragma once

// The surface settings of a scene geometry that static batching looks at.

enum class SceneBlendMode { alpha, add, subtract, multiply, screen, replace, max };

struct SceneMaterial {
    // 1 is opaque.
    double transparency = 1.0;
    SceneBlendMode blendMode = SceneBlendMode::alpha;
    // Drawn from both sides.
    bool isDoubleSided = false;

    bool operator==(const SceneMaterial&) const = default;
};
