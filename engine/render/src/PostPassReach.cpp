#include "PostPassReach.h"

#include "ShadowCasters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>
#include <limits>

namespace PostPassReach {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The composite's circle of confusion and the blur radius, in pixels, from which it takes taps.
constexpr float shortestSharpDistance = 0.5f;
constexpr float shortestFocusGap = 0.25f;
constexpr float confusionScale = 165.0f;
constexpr float widestBlurPixels = 7.2f;
constexpr float narrowestTappedBlurPixels = 0.45f;
// The bloom pass's light shafts gather from pixels deeper than this.
constexpr float skyLikeDepth = 0.9985f;

// How far the answers keep from the shader's edges, for the rounding of either side.
constexpr float blurMargin = 0.9f;
constexpr float depthMargin = 0.0002f;

// A ray through a corner of the view, from its near plane to its far plane.
struct CornerRay {
    glm::vec3 nearPoint;
    glm::vec3 farPoint;
};

std::array<CornerRay, 4> cornerRays(const glm::mat4& viewProjection)
{
    const glm::mat4 toWorld = glm::inverse(viewProjection);
    const auto unproject = [&](float x, float y, float depth) {
        const glm::vec4 point = toWorld * glm::vec4(x, y, depth, 1);
        return glm::vec3(point) / point.w;
    };
    std::array<CornerRay, 4> rays;
    for (std::size_t corner = 0; corner < rays.size(); ++corner) {
        const float x = (corner & 1) != 0 ? 1.0f : -1.0f;
        const float y = (corner & 2) != 0 ? 1.0f : -1.0f;
        rays[corner] = {unproject(x, y, 0), unproject(x, y, 1)};
    }
    return rays;
}

// Where ray reaches height y, given that it starts above y and ends at or below it.
glm::vec3 pointAtHeight(const CornerRay& ray, float y)
{
    const float along = (y - ray.nearPoint.y) / (ray.farPoint.y - ray.nearPoint.y);
    return ray.nearPoint + along * (ray.farPoint - ray.nearPoint);
}

// The vertex stage's animation moves a point p of a mesh no further from the mesh's origin than
// 1.05 |p| + 2.7: it sways by at most 5 % of the height, bobs by less than 0.07, lifts by at
// most 0.14 while it turns about the vertical axis, or turns about an axis 1.35 above the
// origin.
float animatedReach(glm::vec3 minBounds, glm::vec3 maxBounds)
{
    const glm::vec3 farthest = glm::max(glm::abs(minBounds), glm::abs(maxBounds));
    return 1.05f * std::sqrt(glm::dot(farthest, farthest)) + 2.9f;
}

} // namespace

float nearestDepthAtOrBelow(const glm::mat4& viewProjection, float y)
{
    // Every ray of the view starts above y when its corners do. Along the rays that reach y,
    // the depth where they do is least at a corner, and a surface at or below y lies beyond
    // that point of its ray.
    float nearest = infinity;
    for (const CornerRay& ray : cornerRays(viewProjection)) {
        if (!(ray.nearPoint.y > y)) {
            return 0;
        }
        if (ray.farPoint.y <= y) {
            nearest = std::min(nearest, (viewProjection * glm::vec4(pointAtHeight(ray, y), 1)).w);
        }
    }
    return nearest;
}

float highestPointOf(glm::vec3 minBounds, glm::vec3 maxBounds,
                     std::span<const VollaryInstanceGPU> ring, InstanceRun run)
{
    const auto size = static_cast<std::int64_t>(ring.size());
    const std::int64_t first = std::clamp<std::int64_t>(run.offset, 0, size);
    const std::int64_t end = first + std::clamp<std::int64_t>(run.count, 0, size - first);
    float highest = -infinity;
    for (std::int64_t index = first; index < end; ++index) {
        const VollaryInstanceGPU& instance = ring[static_cast<std::size_t>(index)];
        glm::vec3 low = minBounds;
        glm::vec3 high = maxBounds;
        if (ShadowCasters::isAnimated(instance)) {
            high = glm::vec3(animatedReach(minBounds, maxBounds));
            low = -high;
        }
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec4 local{(corner & 1) != 0 ? high.x : low.x,
                                  (corner & 2) != 0 ? high.y : low.y,
                                  (corner & 4) != 0 ? high.z : low.z, 1.0f};
            highest = std::max(highest, (instance.modelMatrix * local).y);
        }
    }
    return highest;
}

bool lensBlurMayShow(const VollaryGlobalUniforms& uniforms, float highestDrawnY)
{
    const float focus = uniforms.lensDOFParams.x;
    const float fStop = std::max(1.2f, uniforms.lensDOFParams.y);
    const float focal = uniforms.lensDOFParams.z * 0.001f;
    const float scale =
        focal / fStop * focal / std::max(shortestFocusGap, focus - focal) * confusionScale;
    const float nearPlane = uniforms.worldBoundsXZ.x;
    const float farPlane = uniforms.worldBoundsXZ.y;
    const auto confusion = [&](float depth) {
        return std::clamp(std::abs(depth - focus) / std::max(shortestSharpDistance, depth) * scale,
                          0.0f, 1.0f);
    };
    // Every pixel's depth lies between the nearest surface and the far plane, where the sky is.
    // Between its kinks at the sharp distance and at the focus, the circle of confusion rises
    // or falls monotonically with depth, so its widest is at one of those or at either end.
    const float nearest =
        std::clamp(nearestDepthAtOrBelow(uniforms.viewProj, highestDrawnY), nearPlane, farPlane);
    float widest = 0;
    for (const float depth :
         {nearest, farPlane, std::clamp(shortestSharpDistance, nearest, farPlane),
          std::clamp(focus, nearest, farPlane)}) {
        widest = std::max(widest, confusion(depth));
    }
    return !(widest * widestBlurPixels <= narrowestTappedBlurPixels * blurMargin);
}

bool lightShaftsMayShow(const VollaryGlobalUniforms& uniforms, Ground ground)
{
    if (uniforms.sunScreenUVAndGodRay.z == 0) {
        return false;
    }
    const auto onGround = [&](glm::vec3 point) {
        return std::abs(point.x) <= ground.halfExtent && std::abs(point.z) <= ground.halfExtent;
    };
    // A ray that starts above the ground's ceiling and reaches its floor within the square meets
    // the ground on the way. When the corners' rays do, every ray's floor point lies in the
    // square (the four corners' points span the others') and is shallower than the deepest of
    // theirs.
    for (const CornerRay& ray : cornerRays(uniforms.viewProj)) {
        if (!(ray.nearPoint.y > ground.ceiling) || !onGround(ray.nearPoint) ||
            !(ray.farPoint.y < ground.floor)) {
            return true;
        }
        const glm::vec3 floorPoint = pointAtHeight(ray, ground.floor);
        const glm::vec4 clip = uniforms.viewProj * glm::vec4(floorPoint, 1);
        if (!onGround(floorPoint) || !(clip.z / clip.w < skyLikeDepth - depthMargin)) {
            return true;
        }
    }
    return false;
}

} // namespace PostPassReach
