/*
 * Turns digit strings into raised geometry. digitStrokes describes each digit as polylines in a
 * cell about 0.55 wide and 1 high. raisedText lays the cells side by side, centres them on the
 * origin and scales them by digitHeight. raisedStrokes then builds one box per stroke piece and
 * places it in the plane given by the placement's up and normal.
 */
#include "tools/brimmoch-meshes/Numerals.h"

#include "tools/brimmoch-meshes/RoundedBox.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <numbers>

namespace brimmoch::meshes {

namespace {

// cellWidth is a glyph's width and digitAdvance the step between cell origins, which leaves a gap
// of 0.2.
constexpr float cellWidth = 0.55f;
constexpr float digitAdvance = 0.75f;

float radians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// An arc about `centre` from one angle to another (degrees, counter-clockwise positive).
Stroke arc(glm::vec2 centre, float radius, float fromDegrees, float toDegrees, int segments)
{
    Stroke stroke;
    // Emits segments + 1 points with both ends included, so a 360-degree arc ends on its start
    // point and closes.
    for (int step = 0; step <= segments; ++step) {
        const float t = static_cast<float>(step) / static_cast<float>(segments);
        const float angle = radians(fromDegrees + (toDegrees - fromDegrees) * t);
        stroke.push_back(centre + radius * glm::vec2(std::cos(angle), std::sin(angle)));
    }
    return stroke;
}

Stroke joined(Stroke first, const Stroke& second)
{
    // The second stroke's points follow the first's. In '2', the arc's last point joins (0.02, 0)
    // by a straight piece.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

std::vector<Stroke> digitStrokes(char digit)
{
    switch (digit) {
    case '0':
        return {arc({0.275f, 0.5f}, 0.27f, 0.0f, 360.0f, 20)};
    case '1':
        // Digit '1' has two strokes: the flag and stem, then a separate base bar.
        return {{{0.12f, 0.78f}, {0.30f, 1.0f}, {0.30f, 0.0f}}, {{0.12f, 0.0f}, {0.48f, 0.0f}}};
    case '2':
        return {joined(arc({0.275f, 0.73f}, 0.25f, 160.0f, -35.0f, 10),
                       {{0.02f, 0.0f}, {0.55f, 0.0f}})};
    case '3':
        return {arc({0.27f, 0.76f}, 0.23f, 150.0f, -90.0f, 10),
                arc({0.27f, 0.27f}, 0.26f, 90.0f, -150.0f, 10)};
    case '4':
        return {{{0.42f, 0.0f}, {0.42f, 1.0f}, {0.0f, 0.32f}, {0.55f, 0.32f}}};
    case '5':
        return {joined({{0.50f, 1.0f}, {0.08f, 1.0f}, {0.04f, 0.56f}},
                       arc({0.27f, 0.30f}, 0.27f, 120.0f, -150.0f, 12))};
    case '6':
        return {arc({0.275f, 0.29f}, 0.27f, 0.0f, 360.0f, 18),
                arc({0.75f, 0.30f}, 0.73f, 180.0f, 115.0f, 8)};
    case '7':
        return {{{0.0f, 1.0f}, {0.55f, 1.0f}, {0.18f, 0.0f}}};
    case '8':
        return {arc({0.275f, 0.76f}, 0.22f, -90.0f, 270.0f, 16),
                arc({0.275f, 0.27f}, 0.27f, 90.0f, 450.0f, 18)};
    case '9':
        return {arc({0.275f, 0.71f}, 0.27f, 0.0f, 360.0f, 18),
                arc({-0.07f, 0.70f}, 0.60f, 0.0f, -62.0f, 8)};
    // Any other character gives no strokes, so raisedText leaves a blank cell but still advances
    // past it.
    default:
        return {};
    }
}

Mesh raisedStrokes(const std::vector<Stroke>& strokes, const TextPlacement& placement,
                   const Surface& surface)
{
    Mesh mesh;
    const glm::vec3 up = glm::normalize(placement.up);
    const glm::vec3 normal = glm::normalize(placement.normal);
    // Seen from outside the face, "right" is up x normal.
    const glm::vec3 right = glm::cross(up, normal);
    for (const Stroke& stroke : strokes) {
        for (std::size_t point = 0; point + 1 < stroke.size(); ++point) {
            const glm::vec2 from = stroke[point];
            const glm::vec2 to = stroke[point + 1];
            const float length = glm::length(to - from);
            // Repeated points are skipped because they have no direction to divide by.
            if (length < 1e-6f) {
                continue;
            }
            // One bar per piece of stroke, longer by the stroke width so that joints close.
            const glm::vec2 direction = (to - from) / length;
            const glm::vec2 middle = (from + to) * 0.5f;
            // Maps the 2D stroke direction into the face plane, with x along right and y along up.
            const glm::vec3 along = right * direction.x + up * direction.y;
            const glm::vec3 across = glm::cross(normal, along);
            // Example: a piece 0.2 long with width 0.05 gives halfLength 0.125, so the bar
            // overhangs each end by 0.025, half the width.
            const float halfLength = (length + placement.strokeWidth) * 0.5f;
            const float halfWidth = placement.strokeWidth * 0.5f;
            // The bar is built about the origin: local x is the length, y the width and z the
            // thickness. Its z runs from -relief to +relief, so half of it sits below the face.
            Mesh bar = roundedBoxBetween(glm::vec3(-halfLength, -halfWidth, -placement.relief),
                                         glm::vec3(halfLength, halfWidth, placement.relief), 0.0f,
                                         surface);
            // The frame's columns are the bar's local axes. They send x along the stroke, y across
            // it and z along the normal. Column 3 moves the bar to the piece's midpoint on the
            // face.
            glm::mat4 frame(1.0f);
            frame[0] = glm::vec4(along, 0.0f);
            frame[1] = glm::vec4(across, 0.0f);
            frame[2] = glm::vec4(normal, 0.0f);
            frame[3] = glm::vec4(placement.centre + right * middle.x + up * middle.y, 1.0f);
            bar.transform(frame);
            mesh.append(bar);
        }
    }
    return mesh;
}

Mesh raisedText(std::string_view digits, const TextPlacement& placement, const Surface& surface)
{
    const float scale = placement.digitHeight;
    // Measures from the first cell's left edge to the last cell's right edge. Three digits give 2
    // x 0.75 + 0.55 = 2.05, so the first cell starts at -1.025.
    const float textWidth = (static_cast<float>(digits.size()) - 1.0f) * digitAdvance + cellWidth;
    std::vector<Stroke> strokes;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        // A y of -0.5 centres the cell's 0 to 1 height on zero.
        const glm::vec2 cellOrigin(-textWidth * 0.5f + static_cast<float>(index) * digitAdvance,
                                   -0.5f);
        for (Stroke stroke : digitStrokes(digits[index])) {
            for (glm::vec2& point : stroke) {
                // The cell offset is added before scaling, so spacing and centring grow with
                // digitHeight.
                point = (point + cellOrigin) * scale;
            }
            strokes.push_back(std::move(stroke));
        }
    }
    return raisedStrokes(strokes, placement, surface);
}

} // namespace brimmoch::meshes
