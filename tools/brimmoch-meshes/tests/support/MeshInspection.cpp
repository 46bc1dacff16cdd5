/*
 * Checks a Mesh's triangle list for the tests. closure first merges vertices lying within
 * joinDistance of each other into shared point ids, using a hash grid of small cells, and then
 * pairs up directed edges between those ids. signedVolume, trianglesFacingAgainstNormals,
 * badVertices and surfaceHeightAt read the raw vertex and index arrays directly. groundNormalized
 * moves a mesh through placed. Every loop reads indices three at a time and ignores one or two
 * trailing indices that do not make a whole triangle.
 */
#include "MeshInspection.h"

#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <map>
#include <unordered_map>
#include <utility>

namespace mesh_test {

namespace {

using brimmoch::meshes::Mesh;

// Positions closer than this are one point.
constexpr float joinDistance = 2e-5f;
// joinDistance is smaller than a cell, so any position within joinDistance of a stored point lies
// in that point's cell or one of its 26 neighbours, and searching the 3×3×3 block finds every
// candidate.
constexpr float cellSize = 1e-4f;

struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const
    {
        // Hash collisions only cost time, because the map still compares whole keys with the
        // defaulted operator==.
        return std::hash<std::int64_t>()(key.x * 73856093 ^ key.y * 19349663 ^ key.z * 83492791);
    }
};

CellKey cellOf(glm::vec3 position)
{
    // floor rather than truncation keeps cells the same width on both sides of zero: x = -0.00005
    // falls in cell -1 and x = 0.00005 in cell 0, whereas truncation would put both in cell 0 and
    // make that cell twice as wide.
    return {static_cast<std::int64_t>(std::floor(position.x / cellSize)),
            static_cast<std::int64_t>(std::floor(position.y / cellSize)),
            static_cast<std::int64_t>(std::floor(position.z / cellSize))};
}

// One id per distinct position.
std::vector<std::size_t> joinedPoints(const Mesh& mesh)
{
    // cells lists the representative ids stored in each grid cell, representatives holds the first
    // position seen for each id, and ids gives each vertex's id in vertex order.
    std::unordered_map<CellKey, std::vector<std::size_t>, CellKeyHash> cells;
    std::vector<glm::vec3> representatives;
    std::vector<std::size_t> ids;
    for (const auto& vertex : mesh.vertices()) {
        const CellKey cell = cellOf(vertex.position);
        std::optional<std::size_t> found;
        // The search stops at the first match and compares only against representatives, so the
        // result depends on vertex order: in a chain of points each within joinDistance of the
        // next, the far end can end up with its own id.
        for (std::int64_t dx = -1; dx <= 1 && !found; ++dx) {
            for (std::int64_t dy = -1; dy <= 1 && !found; ++dy) {
                for (std::int64_t dz = -1; dz <= 1 && !found; ++dz) {
                    const auto entry = cells.find({cell.x + dx, cell.y + dy, cell.z + dz});
                    if (entry == cells.end()) {
                        continue;
                    }
                    for (const std::size_t id : entry->second) {
                        if (glm::distance(representatives[id], vertex.position) <= joinDistance) {
                            found = id;
                            break;
                        }
                    }
                }
            }
        }
        // A new id is the next index into representatives, so ids run densely from 0.
        if (!found) {
            found = representatives.size();
            representatives.push_back(vertex.position);
            cells[cell].push_back(*found);
        }
        ids.push_back(*found);
    }
    return ids;
}

} // namespace

ClosureReport closure(const Mesh& mesh)
{
    // In a closed surface where every triangle is wound the same way, each directed edge a→b is
    // matched by a b→a from the neighbouring triangle. For example, a lone triangle leaves three
    // unmatched edges.
    const std::vector<std::size_t> ids = joinedPoints(mesh);
    std::map<std::pair<std::size_t, std::size_t>, int> directedEdges;
    ClosureReport report;
    const auto& indices = mesh.indices();
    for (std::size_t index = 0; index + 2 < indices.size(); index += 3) {
        const std::size_t a = ids[indices[index]];
        const std::size_t b = ids[indices[index + 1]];
        const std::size_t c = ids[indices[index + 2]];
        // A triangle with joined corners adds no edges, so it cannot cancel or unbalance real
        // ones.
        if (a == b || b == c || c == a) {
            ++report.collapsedTriangles;
            continue;
        }
        ++directedEdges[{a, b}];
        ++directedEdges[{b, c}];
        ++directedEdges[{c, a}];
    }
    for (const auto& [edge, count] : directedEdges) {
        const auto reverse = directedEdges.find({edge.second, edge.first});
        const int reverseCount = reverse == directedEdges.end() ? 0 : reverse->second;
        // Only the direction with the surplus counts, so each mismatched pair is counted once: two
        // neighbours that both run a→b give 2 against 0 and add 2.
        if (count > reverseCount) {
            report.unmatchedEdges += static_cast<std::size_t>(count - reverseCount);
        }
    }
    return report;
}

double signedVolume(const Mesh& mesh)
{
    double volume = 0.0;
    const auto& indices = mesh.indices();
    const auto& vertices = mesh.vertices();
    for (std::size_t index = 0; index + 2 < indices.size(); index += 3) {
        const glm::dvec3 a(vertices[indices[index]].position);
        const glm::dvec3 b(vertices[indices[index + 1]].position);
        const glm::dvec3 c(vertices[indices[index + 2]].position);
        // Sums the signed volumes of the tetrahedra from the origin to each triangle; for a closed
        // mesh the origin's position cancels out. Doubles keep the large opposite terms from
        // losing precision.
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return volume;
}

std::size_t trianglesFacingAgainstNormals(const Mesh& mesh)
{
    std::size_t count = 0;
    const auto& indices = mesh.indices();
    const auto& vertices = mesh.vertices();
    for (std::size_t index = 0; index + 2 < indices.size(); index += 3) {
        const auto& a = vertices[indices[index]];
        const auto& b = vertices[indices[index + 1]];
        const auto& c = vertices[indices[index + 2]];
        const glm::vec3 facing = glm::cross(b.position - a.position, c.position - a.position);
        // facing follows the a→b→c winding by the right-hand rule. A zero-area triangle has zero
        // facing, so it is also counted.
        if (glm::dot(facing, a.normal + b.normal + c.normal) <= 0.0f) {
            ++count;
        }
    }
    return count;
}

std::size_t badVertices(const Mesh& mesh)
{
    std::size_t count = 0;
    for (const auto& vertex : mesh.vertices()) {
        const float values[] = {vertex.position.x, vertex.position.y, vertex.position.z,
                                vertex.normal.x,   vertex.normal.y,   vertex.normal.z,
                                vertex.uv.x,       vertex.uv.y,       vertex.color.r,
                                vertex.color.g,    vertex.color.b,    vertex.packedMaterial};
        bool finite = true;
        for (const float value : values) {
            finite = finite && std::isfinite(value);
        }
        // A NaN normal is already caught by the finite check; otherwise the length must be within
        // 1e-4 of 1.
        if (!finite || std::abs(glm::length(vertex.normal) - 1.0f) > 1e-4f) {
            ++count;
        }
    }
    return count;
}

std::optional<float> surfaceHeightAt(const Mesh& mesh, float x, float z)
{
    std::optional<float> highest;
    const auto& indices = mesh.indices();
    const auto& vertices = mesh.vertices();
    for (std::size_t index = 0; index + 2 < indices.size(); index += 3) {
        const glm::vec3 a = vertices[indices[index]].position;
        const glm::vec3 b = vertices[indices[index + 1]].position;
        const glm::vec3 c = vertices[indices[index + 2]].position;
        // Barycentric coordinates of (x, z) in the triangle seen from above.
        const float denominator = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        // Triangles seen edge-on from above, such as walls, are skipped, so they never set a
        // height.
        if (std::abs(denominator) < 1e-12f) {
            continue;
        }
        const float wa = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / denominator;
        const float wb = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / denominator;
        const float wc = 1.0f - wa - wb;
        // Weights equal to zero still count, so a point on a shared edge is covered by both
        // triangles. Example: a=(0,0,0), b=(2,0.4,0), c=(0,0.2,2) at (1,0.5) gives denominator 4,
        // weights 0.25, 0.5 and 0.25, and height 0.25.
        if (wa < 0.0f || wb < 0.0f || wc < 0.0f) {
            continue;
        }
        const float height = wa * a.y + wb * b.y + wc * c.y;
        // Bottom faces also cover the point, so keeping the highest value gives the top surface of
        // a solid.
        if (!highest || height > *highest) {
            highest = height;
        }
    }
    return highest;
}

Mesh groundNormalized(Mesh mesh)
{
    const brimmoch::meshes::Bounds bounds = mesh.bounds();
    const glm::vec3 centre = bounds.centre();
    // Example: bounds spanning x from 1 to 3 and y from -0.5 to 2 shift the mesh by -2 in x and
    // +0.5 in y.
    return brimmoch::meshes::placed(std::move(mesh),
                                    glm::vec3(-centre.x, -bounds.minimum.y, -centre.z));
}

} // namespace mesh_test
