// The dice: the ivory backgammon die, the doubling cube and the tetrahedral die of the Royal
// Game of Ur. The two thrown dice are centred on their origin, the centre the tray physics
// turns them about; which face or tip shows which value follows the physics' tables.

#include "BrimmochPalette.h"
#include "tools/brimmoch-meshes/BrimmochStems.h"
#include "tools/brimmoch-meshes/Numerals.h"
#include "tools/brimmoch-meshes/RoundedBox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <utility>
#include <vector>

namespace brimmoch::meshes {

namespace {

// Ivory die: drawn at 0.95, so its half edge of 0.5 is the physics' contact radius of 0.48
// and a die lying on a face touches the floor.
constexpr float dieHalfEdge = 0.5f;
constexpr float dieEdgeRadius = 0.08f;
constexpr int cellSegments = 2; // grid segments along one of the face's 3 x 3 cells
constexpr float pipRadius = 0.085f;
constexpr float pipDepth = 0.03f;
constexpr int dimpleRings = 2;

// Pip count of each rounded-box face (+X, -X, +Y, -Y, +Z, -Z).
constexpr std::array<int, 6> pipsOfFace{3, 4, 1, 6, 2, 5};

// Pip cells of each count on the 3 x 3 grid, from -1 to 1 along u and v.
std::vector<std::pair<int, int>> pipCells(int count)
{
    switch (count) {
    case 1:
        return {{0, 0}};
    case 2:
        return {{-1, -1}, {1, 1}};
    case 3:
        return {{-1, -1}, {0, 0}, {1, 1}};
    case 4:
        return {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    case 5:
        return {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}};
    default:
        return {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};
    }
}

// A cell of the face without a pip: its grid of quads.
void plainCell(Mesh& mesh, const BoxFaceFrame& frame, int firstU, int firstV)
{
    std::array<std::uint32_t, (cellSegments + 1) * (cellSegments + 1)> grid{};
    for (int v = 0; v <= cellSegments; ++v) {
        for (int u = 0; u <= cellSegments; ++u) {
            grid[v * (cellSegments + 1) + u] =
                mesh.addVertex(frame.flatPoint(firstU + u, firstV + v), frame.normal, {0.0f, 0.0f},
                               palette::ivory);
        }
    }
    for (int v = 0; v < cellSegments; ++v) {
        for (int u = 0; u < cellSegments; ++u) {
            const auto at = [&](int cu, int cv) {
                return grid[cv * (cellSegments + 1) + cu];
            };
            mesh.addQuad(at(u, v), at(u + 1, v), at(u + 1, v + 1), at(u, v + 1));
        }
    }
}

// A cell with a pip: the flat face from the cell's border in to a circle, then a painted
// spherical dimple.
void pipCell(Mesh& mesh, const BoxFaceFrame& frame, int firstU, int firstV)
{
    std::vector<glm::vec3> border;
    for (int step = 0; step < cellSegments; ++step) {
        border.push_back(frame.flatPoint(firstU + step, firstV));
    }
    for (int step = 0; step < cellSegments; ++step) {
        border.push_back(frame.flatPoint(firstU + cellSegments, firstV + step));
    }
    for (int step = cellSegments; step > 0; --step) {
        border.push_back(frame.flatPoint(firstU + step, firstV + cellSegments));
    }
    for (int step = cellSegments; step > 0; --step) {
        border.push_back(frame.flatPoint(firstU, firstV + step));
    }
    const glm::vec3 centre = frame.flatPoint(firstU + cellSegments / 2, firstV + cellSegments / 2);
    const std::size_t count = border.size();

    std::vector<glm::vec3> directions;
    std::vector<std::uint32_t> outer;
    std::vector<std::uint32_t> rim;
    for (const glm::vec3 point : border) {
        const glm::vec3 direction = glm::normalize(point - centre);
        directions.push_back(direction);
        outer.push_back(mesh.addVertex(point, frame.normal, {0.0f, 0.0f}, palette::ivory));
        rim.push_back(mesh.addVertex(centre + direction * pipRadius, frame.normal, {0.0f, 0.0f},
                                     palette::ivory));
    }
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t next = (index + 1) % count;
        mesh.addQuad(outer[index], outer[next], rim[next], rim[index]);
    }

    const float sphereRadius = (pipRadius * pipRadius + pipDepth * pipDepth) / (2.0f * pipDepth);
    const glm::vec3 sphereCentre = centre + frame.normal * (sphereRadius - pipDepth);
    const float rimAngle = std::asin(pipRadius / sphereRadius);
    std::vector<std::vector<std::uint32_t>> rings;
    for (int ring = 0; ring < dimpleRings; ++ring) {
        const float angle = rimAngle * (1.0f - static_cast<float>(ring) / dimpleRings);
        std::vector<std::uint32_t> indices;
        for (std::size_t index = 0; index < count; ++index) {
            const glm::vec3 position =
                ring == 0 ? centre + directions[index] * pipRadius
                          : sphereCentre - frame.normal * (sphereRadius * std::cos(angle)) +
                                directions[index] * (sphereRadius * std::sin(angle));
            indices.push_back(mesh.addVertex(position, glm::normalize(sphereCentre - position),
                                             {0.0f, 0.0f}, palette::pipPaint));
        }
        rings.push_back(std::move(indices));
    }
    const glm::vec3 bottom = centre - frame.normal * pipDepth;
    const std::uint32_t bottomIndex =
        mesh.addVertex(bottom, frame.normal, {0.0f, 0.0f}, palette::pipPaint);
    for (std::size_t ring = 0; ring < rings.size(); ++ring) {
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t next = (index + 1) % count;
            if (ring + 1 < rings.size()) {
                mesh.addQuad(rings[ring][index], rings[ring][next], rings[ring + 1][next],
                             rings[ring + 1][index]);
            } else {
                mesh.addTriangle(rings[ring][index], rings[ring][next], bottomIndex);
            }
        }
    }
}

bool pippedFace(Mesh& mesh, const BoxFaceFrame& frame)
{
    const std::vector<std::pair<int, int>> cells = pipCells(pipsOfFace[frame.faceIndex]);
    for (int cellV = 0; cellV < 3; ++cellV) {
        for (int cellU = 0; cellU < 3; ++cellU) {
            const bool hasPip = std::find(cells.begin(), cells.end(),
                                          std::pair{cellU - 1, cellV - 1}) != cells.end();
            const int firstU = cellU * cellSegments;
            const int firstV = cellV * cellSegments;
            if (hasPip) {
                pipCell(mesh, frame, firstU, firstV);
            } else {
                plainCell(mesh, frame, firstU, firstV);
            }
        }
    }
    return true;
}

// Doubling cube: drawn at 0.95 on the bar; its flat top spans the table's number stamp,
// which covers local x and z within 0.72.
constexpr float cubeHalfEdge = 0.6f;
constexpr float cubeEdgeRadius = 0.07f;

struct CubeFace {
    glm::vec3 normal;
    glm::vec3 up;
    const char* numeral;
};

// The top (+Y) carries the stamped value; the other five faces the rest of the doubling run.
constexpr std::array<CubeFace, 5> cubeFaces{{
    {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, "64"},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, "16"},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, "32"},
    {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, "4"},
    {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, "2"},
}};

// Tetrahedral die: its tip directions, those of the physics' tip table made exactly regular
// so that neighbouring faces meet on their edges, and which tips count 1 (and carry the
// inlay).
std::array<glm::vec3, 4> tipDirections()
{
    const float third = 1.0f / 3.0f;
    return {{
        {0.0f, 1.0f, 0.0f},
        {std::sqrt(8.0f / 9.0f), -third, 0.0f},
        {-std::sqrt(2.0f / 9.0f), -third, std::sqrt(2.0f / 3.0f)},
        {-std::sqrt(2.0f / 9.0f), -third, -std::sqrt(2.0f / 3.0f)},
    }};
}
constexpr std::array<bool, 4> tipCountsOne{true, false, true, false};
// The tray physics treats every die as a ball of radius 0.48 and never turns this one onto a
// face, so the faces bulge: the middle of a face lies 0.495 from the centre (0.47 when drawn
// at 0.95, so the die at rest on a face sits on the floor) while the tips reach 0.8. A flat
// tetrahedron of the same contact size would be twice as large.
constexpr float tipDistance = 0.8f;
constexpr float faceMiddleDistance = 0.495f;
// Twelve rows put a vertex on the middle of each face (where the die rests on the floor) and
// run the inlay's border along a row of the face's triangles.
constexpr int faceSubdivisions = 12;
// Share of a face, measured from a tip, that its inlay covers.
constexpr float tipInlayFraction = 1.0f / 3.0f;

} // namespace

Mesh buildPrecisionIvoryDie()
{
    RoundedBoxShape shape;
    shape.halfExtents = glm::vec3(dieHalfEdge);
    shape.radius = dieEdgeRadius;
    shape.arcSegments = 3;
    shape.flatSegments = glm::ivec3(3 * cellSegments);
    return roundedBox(shape, palette::ivory, pippedFace);
}

Mesh buildDoublingCube()
{
    RoundedBoxShape shape;
    shape.halfExtents = glm::vec3(cubeHalfEdge);
    shape.radius = cubeEdgeRadius;
    shape.arcSegments = 3;
    shape.flatSegments = glm::ivec3(2);
    Mesh cube = roundedBox(shape, palette::ivory);

    constexpr float frameHalf = 0.45f;
    for (const CubeFace& face : cubeFaces) {
        TextPlacement placement;
        placement.centre = face.normal * cubeHalfEdge;
        placement.normal = face.normal;
        placement.up = face.up;
        placement.digitHeight = 0.42f;
        placement.strokeWidth = 0.065f;
        placement.relief = 0.008f;
        cube.append(raisedText(face.numeral, placement, palette::lacquerNumeral));

        placement.strokeWidth = 0.03f;
        placement.relief = 0.005f;
        cube.append(raisedStrokes({{{-frameHalf, -frameHalf},
                                    {frameHalf, -frameHalf},
                                    {frameHalf, frameHalf},
                                    {-frameHalf, frameHalf},
                                    {-frameHalf, -frameHalf}}},
                                  placement, palette::gold));
    }
    return cube;
}

Mesh buildTetraPyramidDie()
{
    const std::array<glm::vec3, 4> directions = tipDirections();
    std::array<glm::vec3, 4> tips;
    for (std::size_t tip = 0; tip < 4; ++tip) {
        tips[tip] = directions[tip] * tipDistance;
    }

    Mesh die;
    for (std::size_t opposite = 0; opposite < 4; ++opposite) {
        // The face opposite a tip is a piece of a sphere whose centre lies towards that tip,
        // through the face's three tips and the face's middle point. Points are carried out
        // from the die's centre onto that sphere, so neighbouring faces meet exactly on their
        // shared edge (it lies in the plane of the centre and both tips).
        const glm::vec3 outward = -directions[opposite];
        const float toCentre =
            (faceMiddleDistance * faceMiddleDistance - tipDistance * tipDistance) /
            (2.0f * tipDistance / 3.0f - 2.0f * faceMiddleDistance);
        const glm::vec3 sphereCentre = -outward * toCentre;
        const float sphereRadius = faceMiddleDistance + toCentre;

        std::array<std::size_t, 3> corner{};
        std::size_t filled = 0;
        for (std::size_t tip = 0; tip < 4; ++tip) {
            if (tip != opposite) {
                corner[filled++] = tip;
            }
        }
        auto onFace = [&](float a, float b) {
            const glm::vec3 flat = tips[corner[0]] + (tips[corner[1]] - tips[corner[0]]) * a +
                                   (tips[corner[2]] - tips[corner[0]]) * b;
            const glm::vec3 direction = glm::normalize(flat);
            const float along = glm::dot(direction, sphereCentre);
            const float distance =
                along + std::sqrt(along * along - glm::dot(sphereCentre, sphereCentre) +
                                  sphereRadius * sphereRadius);
            return direction * distance;
        };
        auto addPiece = [&](glm::vec2 p, glm::vec2 q, glm::vec2 r) {
            // Barycentric weights of the piece's middle decide whether it is inlay.
            const glm::vec2 middle = (p + q + r) / 3.0f;
            const std::array<float, 3> weights{1.0f - middle.x - middle.y, middle.x, middle.y};
            Surface surface = palette::lapis;
            for (std::size_t index = 0; index < 3; ++index) {
                if (tipCountsOne[corner[index]] &&
                    weights[index] >= 1.0f - tipInlayFraction - 1e-4f) {
                    surface = palette::shell;
                }
            }
            std::array<std::uint32_t, 3> indices{};
            const std::array<glm::vec2, 3> points{p, q, r};
            for (std::size_t index = 0; index < 3; ++index) {
                const glm::vec3 position = onFace(points[index].x, points[index].y);
                indices[index] = die.addVertex(position, (position - sphereCentre) / sphereRadius,
                                               points[index], surface);
            }
            die.addTriangle(indices[0], indices[1], indices[2]);
        };
        const float step = 1.0f / faceSubdivisions;
        for (int a = 0; a < faceSubdivisions; ++a) {
            for (int b = 0; a + b < faceSubdivisions; ++b) {
                const glm::vec2 base(a * step, b * step);
                addPiece(base, base + glm::vec2(step, 0.0f), base + glm::vec2(0.0f, step));
                if (a + b + 1 < faceSubdivisions) {
                    addPiece(base + glm::vec2(step, 0.0f), base + glm::vec2(step, step),
                             base + glm::vec2(0.0f, step));
                }
            }
        }
    }
    return die;
}

} // namespace brimmoch::meshes
