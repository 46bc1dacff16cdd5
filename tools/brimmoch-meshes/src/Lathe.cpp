/*
 * LatheProfile records a polyline in (radius, height) through chained lineTo and arcTo calls,
 * starting from the point given to the constructor. Each step stores the surface in force when it
 * was added and a crease flag. crease() and surface() mark the current last point as a break, and
 * spans() cuts the polyline at those breaks into runs that each use one surface. lathe() sweeps
 * each span round the y axis into its own vertex grid, so spans share no vertices and their
 * normals stay separate. Its optional callbacks can bend the radius per angle and shade the colour
 * by height, and fluteGroove and heightBand are shaping functions for them.
 */
#include "tools/brimmoch-meshes/Lathe.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace brimmoch::meshes {

namespace {

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

float smoothStep(float edge0, float edge1, float x)
{
    // Clamped Hermite ease 3t² − 2t³. For example, t = 0.25 gives 0.15625 and t = 0.5 gives 0.5.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

LatheProfile::LatheProfile(glm::vec2 radiusAndHeight, const Surface& surface)
    : m_current(surface)
{
    // spans() never reads the start point's own surface. The surface passed here still matters as
    // m_current, the surface given to the steps that follow.
    m_steps.push_back({radiusAndHeight, false, surface});
}

LatheProfile& LatheProfile::lineTo(glm::vec2 radiusAndHeight, int segments)
{
    const glm::vec2 start = m_steps.back().radiusAndHeight;
    // Appends count evenly spaced points, leaving out the start, which is already the last step.
    // For example, going from (0.9, 0.04) to (0.9, 0.16) with 3 segments adds heights 0.08, 0.12
    // and 0.16.
    const int count = std::max(1, segments);
    for (int step = 1; step <= count; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(count);
        m_steps.push_back({start + (radiusAndHeight - start) * t, false, m_current});
    }
    return *this;
}

LatheProfile& LatheProfile::arcTo(glm::vec2 radiusAndHeight, glm::vec2 centre, int segments)
{
    const glm::vec2 start = m_steps.back().radiusAndHeight - centre;
    const glm::vec2 end = radiusAndHeight - centre;
    const float startAngle = std::atan2(start.y, start.x);
    // Wrapped into [−π, π] so the arc takes the shorter way. A start at 170° and an end at −170°
    // give a raw sweep of −340°, which becomes +20°.
    float sweep = std::atan2(end.y, end.x) - startAngle;
    if (sweep > std::numbers::pi_v<float>) {
        sweep -= twoPi;
    } else if (sweep < -std::numbers::pi_v<float>) {
        sweep += twoPi;
    }
    const float startRadius = glm::length(start);
    const float endRadius = glm::length(end);
    const int count = std::max(1, segments);
    for (int step = 1; step < count; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(count);
        const float angle = startAngle + sweep * t;
        // The distance from the centre blends linearly between the start and end distances, so an
        // end point off the circle produces a spiral segment.
        const float radius = startRadius + (endRadius - startRadius) * t;
        m_steps.push_back(
            {centre + glm::vec2(std::cos(angle), std::sin(angle)) * radius, false, m_current});
    }
    // The end point is pushed exactly as given, so the profile lands on the requested point
    // despite rounding in cos and sin.
    m_steps.push_back({radiusAndHeight, false, m_current});
    return *this;
}

LatheProfile& LatheProfile::crease()
{
    // spans() ends a span here and starts the next span at this same point. lathe() then builds
    // two vertex rows at this point, each with its own normal, which keeps the edge sharp.
    m_steps.back().crease = true;
    return *this;
}

LatheProfile& LatheProfile::surface(const Surface& surface)
{
    m_current = surface;
    // A span holds only one surface, so a change of surface must also break the span at this
    // point.
    m_steps.back().crease = true;
    return *this;
}

std::vector<LatheProfile::Span> LatheProfile::spans() const
{
    std::vector<Span> result;
    // A profile of fewer than two points gives no spans.
    if (m_steps.size() < 2) {
        return result;
    }
    Span span;
    // A span takes the surface of its second point, which is the surface of its first segment. Its
    // starting point carries the surface of the previous span.
    span.surface = m_steps[1].surface;
    span.points.push_back({m_steps[0].radiusAndHeight, false});
    for (std::size_t index = 1; index < m_steps.size(); ++index) {
        const Step& step = m_steps[index];
        span.points.push_back({step.radiusAndHeight, step.crease});
        const bool last = index + 1 == m_steps.size();
        // A crease on the final point does not split, because that would leave a span with a
        // single point.
        if (!last && step.crease) {
            result.push_back(span);
            span.points.clear();
            span.points.push_back({step.radiusAndHeight, false});
            span.surface = m_steps[index + 1].surface;
        }
    }
    result.push_back(span);
    return result;
}

Mesh lathe(const LatheProfile& profile, const LatheOptions& options)
{
    // At least 3 segments round the axis.
    const int segments = std::max(3, options.segments);
    auto radiusAt = [&](float theta, glm::vec2 point) {
        // Points at radius 0 or less stay on the axis, and radialModulation is not applied to
        // them, so a pole is never pushed off the axis.
        if (point.x <= 0.0f) {
            return 0.0f;
        }
        return options.radialModulation ? options.radialModulation(theta, point.y, point.x)
                                        : point.x;
    };
    auto positionAt = [&](float theta, glm::vec2 point) {
        const float radius = radiusAt(theta, point);
        return glm::vec3(radius * std::cos(theta), point.y, -radius * std::sin(theta));
    };

    Mesh mesh;
    for (const LatheProfile::Span& span : profile.spans()) {
        const int rows = static_cast<int>(span.points.size());
        std::vector<glm::vec3> positions(static_cast<std::size_t>(rows) * (segments + 1));
        auto at = [&](int row, int column) -> glm::vec3& {
            return positions[static_cast<std::size_t>(row) * (segments + 1) + column];
        };
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column <= segments; ++column) {
                // The extra column segments wraps back to angle 0, so the seam positions coincide
                // exactly. The u coordinate at the seam still reaches 1.
                const float theta =
                    twoPi * static_cast<float>(column % segments) / static_cast<float>(segments);
                at(row, column) = positionAt(theta, span.points[row].radiusAndHeight);
            }
        }
        // Normals from the grid: along the profile one-sided at the span's ends (so creases
        // stay sharp), around the axis centrally; a row on the axis borrows its neighbour's
        // tangent.
        std::vector<std::uint32_t> indices(positions.size());
        float profileLength = 0.0f;
        std::vector<float> along(rows, 0.0f);
        for (int row = 1; row < rows; ++row) {
            profileLength += glm::length(span.points[row].radiusAndHeight -
                                         span.points[row - 1].radiusAndHeight);
            along[row] = profileLength;
        }
        for (int row = 0; row < rows; ++row) {
            const int before = std::max(0, row - 1);
            const int after = std::min(rows - 1, row + 1);
            int tangentRow = row;
            if (span.points[row].radiusAndHeight.x <= 1e-6f) {
                // Every column of an on-axis row is the same point, so the around vector there
                // would be zero. The row borrows the tangent of its neighbouring row instead.
                tangentRow = row == 0 ? std::min(rows - 1, 1) : row - 1;
            }
            for (int column = 0; column <= segments; ++column) {
                const int previous = (column + segments - 1) % segments;
                const int next = (column + 1) % segments;
                const glm::vec3 alongProfile = at(after, column) - at(before, column);
                const glm::vec3 around = at(tangentRow, next) - at(tangentRow, previous);
                // The normal lies to the right of the profile's direction of travel when radius
                // points right and height points up. A profile that runs outward at constant
                // height gets a normal pointing down, and one that climbs upward gets a normal
                // pointing outward.
                glm::vec3 normal = glm::cross(around, alongProfile);
                if (glm::length(normal) < 1e-12f) {
                    // Fallback when both tangents vanish: straight down on the first row, straight
                    // up elsewhere.
                    normal = glm::vec3(0.0f, row == 0 ? -1.0f : 1.0f, 0.0f);
                }
                const float theta =
                    twoPi * static_cast<float>(column) / static_cast<float>(segments);
                Surface surface = span.surface;
                if (options.colorShade) {
                    // Shading scales the colour per vertex, so the shade changes between rows only
                    // as fast as the profile's points allow.
                    surface.color *= options.colorShade(theta, span.points[row].radiusAndHeight.y);
                }
                const glm::vec2 uv(static_cast<float>(column) / static_cast<float>(segments),
                                   profileLength > 0.0f ? along[row] / profileLength : 0.0f);
                indices[static_cast<std::size_t>(row) * (segments + 1) + column] =
                    mesh.addVertex(at(row, column), normal, uv, surface);
            }
        }
        for (int row = 0; row + 1 < rows; ++row) {
            for (int column = 0; column < segments; ++column) {
                const auto index = [&](int r, int c) {
                    return indices[static_cast<std::size_t>(r) * (segments + 1) + c];
                };
                mesh.addQuad(index(row, column), index(row + 1, column), index(row + 1, column + 1),
                             index(row, column + 1));
            }
        }
    }
    return mesh;
}

float fluteGroove(float theta, int count, float sharpness)
{
    // 0 at multiples of 2π/count and 1 midway between them. With count 12, θ = π/24 gives wave
    // 0.5, and a sharpness of 2 turns that into 0.25.
    const float wave = 0.5f - 0.5f * std::cos(theta * static_cast<float>(count));
    return std::pow(wave, sharpness);
}

float heightBand(float height, float low, float high, float shoulder)
{
    // Rises from 0 to 1 across [low, low + shoulder] and falls back across [high − shoulder,
    // high]. With 0.09, 0.12 and 0.01, a height of 0.105 gives 1, and a height below 0.09 gives 0.
    return smoothStep(low, low + shoulder, height) *
           (1.0f - smoothStep(high - shoulder, high, height));
}

} // namespace brimmoch::meshes
