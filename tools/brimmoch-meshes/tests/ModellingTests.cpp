// The modelling library: every primitive gives a closed surface facing outwards, with the
// volume and shading its shape should have.

#include "MeshInspection.h"

#include "tools/brimmoch-meshes/Facets.h"
#include "tools/brimmoch-meshes/Lathe.h"
#include "tools/brimmoch-meshes/Numerals.h"
#include "tools/brimmoch-meshes/Prism.h"
#include "tools/brimmoch-meshes/RoundedBox.h"
#include "tools/brimmoch-meshes/Sweep.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

using namespace brimmoch::meshes;

namespace {

// Double precision keeps the expected volumes below much tighter than the relative tolerances.
constexpr double pi = std::numbers::pi;
const Surface plain{{0.5f, 0.5f, 0.5f}, 0.5f, 0.0f, false};
// A second surface with a distinct colour, so tests can tell which surface covered a vertex.
const Surface other{{0.9f, 0.1f, 0.1f}, 0.2f, 1.0f, false};

struct PrimitiveCase {
    std::string name;
    std::function<Mesh()> build;
    // A case with expectedVolume 0 is checked only for closure and orientation.
    double expectedVolume; // 0: not checked
    double tolerance;      // relative
};

// A polygon of n sides round a circle of radius r has area n/2 r^2 sin(2 pi / n).
double polygonArea(double radius, int sides)
{
    // Four sides on radius 1 give 2 * sin(pi/2) = 2, the area of a square whose diagonal is 2.
    return 0.5 * sides * radius * radius * std::sin(2.0 * pi / sides);
}

double roundedBoxVolume(glm::dvec3 half, double radius)
{
    // The volume adds the inner box, six face slabs of thickness r, quarter cylinders on the
    // twelve edges (pi r^2 per axis length) and eight sphere corners. With r = 0 it reduces to the
    // box's product.
    const glm::dvec3 inner = 2.0 * (half - radius);
    return inner.x * inner.y * inner.z +
           2.0 * (inner.x * inner.y + inner.y * inner.z + inner.z * inner.x) * radius +
           pi * radius * radius * (inner.x + inner.y + inner.z) +
           4.0 / 3.0 * pi * radius * radius * radius;
}

std::vector<PrimitiveCase> primitiveCases()
{
    return {
        {"SharpBox",
         [] {
             // With radius 0 the box spans 2 by 4 by 6, hence 48.
             return roundedBoxBetween({-1, -2, -3}, {1, 2, 3}, 0.0f, plain);
         },
         48.0, 1e-6},
        {"RoundedBox",
         [] {
             RoundedBoxShape shape;
             shape.halfExtents = {1.0f, 0.5f, 0.75f};
             // The 5e-3 tolerance allows for the arcs being faceted into 16 segments.
             shape.radius = 0.2f;
             shape.arcSegments = 16;
             shape.flatSegments = {3, 2, 5};
             return roundedBox(shape, plain);
         },
         roundedBoxVolume({1.0, 0.5, 0.75}, 0.2), 5e-3},
        {"CylinderLathe",
         [] {
             LatheProfile profile({0.0f, 0.0f}, plain);
             profile.lineTo({1.0f, 0.0f})
                 .crease()
                 .lineTo({1.0f, 2.0f}, 4)
                 .crease()
                 .lineTo({0.0f, 2.0f});
             // A faceted cylinder's volume is its 64-gon base area times height 2, hence the tight
             // tolerance.
             LatheOptions options;
             options.segments = 64;
             return lathe(profile, options);
         },
         2.0 * polygonArea(1.0, 64), 1e-5},
        {"FlutedLathe",
         [] {
             LatheProfile profile({0.0f, 0.0f}, plain);
             profile.lineTo({1.0f, 0.0f})
                 .crease()
                 .lineTo({1.0f, 1.0f}, 8)
                 .surface(other)
                 .lineTo({0.0f, 1.0f});
             LatheOptions options;
             options.segments = 96;
             // The modulation carves flutes that change the volume, so only closure and
             // orientation are checked.
             options.radialModulation = [](float theta, float height, float radius) {
                 return radius -
                        0.1f * fluteGroove(theta, 12, 2.0f) * heightBand(height, 0.2f, 0.8f, 0.1f);
             };
             return lathe(profile, options);
         },
         0.0, 0.0},
        {"BandedPrism",
         [] {
             PrismShape shape;
             shape.outline = {{-0.5f, -1.0f}, {0.5f, -1.0f}, {0.0f, 1.0f}};
             shape.top = 0.1f;
             // The triangle's base of 1 and height of 2 give area 1, so a slab up to 0.1 holds
             // 0.1. Bands only recolour the top, so they leave the volume unchanged.
             return prism(shape, plain, plain, {{0.05f, other}, {0.08f, plain}});
         },
         0.1, 1e-5},
        {"Disc",
         [] {
             PrismShape shape;
             shape.outline = circleOutline({0.3f, -0.2f}, 0.5f, 40);
             shape.bottom = 1.0f;
             shape.top = 1.25f;
             shape.smoothSides = true;
             // Volume is the 40-gon's area times the thickness, 1.25 - 1.0 = 0.25.
             return prism(shape, plain, other);
         },
         0.25 * polygonArea(0.5, 40), 1e-5},
        {"Facets",
         [] {
             return facetedRings({{0.1f, 0.0f, 0.0f},
                                  {0.2f, 0.05f, 0.5f},
                                  {0.2f, 0.08f, 0.5f},
                                  {0.12f, 0.15f, 0.0f},
                                  {0.0f, 0.2f, 0.25f}},
                                 8, plain);
         },
         0.0, 0.0},
        {"BentTube",
         [] {
             return tube({{0, 0, 0}, {1, 0.2f, 0}, {1.5f, 1, 0.5f}, {1.4f, 2, 1}},
                         {0.1f, 0.12f, 0.1f, 0.05f}, 12, plain);
         },
         0.0, 0.0},
        {"MouldedFrame",
         [] {
             // A closed profile, wound so the area sum in sweepAroundOutline sets the outside, is
             // swept around a 4 by 2 rectangle.
             LatheProfile profile({0.0f, 0.0f}, plain);
             profile.lineTo({0.5f, 0.0f})
                 .crease()
                 .lineTo({0.5f, 0.2f})
                 .arcTo({0.3f, 0.4f}, {0.3f, 0.2f}, 6)
                 .surface(other)
                 .lineTo({0.0f, 0.4f})
                 .crease()
                 .lineTo({0.0f, 0.0f});
             return sweepAroundOutline({{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}, profile);
         },
         0.0, 0.0},
        {"RaisedNumerals",
         [] {
             TextPlacement placement;
             placement.normal = {1.0f, 0.0f, 0.0f};
             return raisedText("0123456789", placement, plain);
         },
         0.0, 0.0},
    };
}

// Lets googletest name failures after the case.
void PrintTo(const PrimitiveCase& primitive, std::ostream* stream)
{
    *stream << primitive.name;
}

class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

} // namespace

TEST_P(Primitive, IsAClosedOutwardSurface)
{
    const Mesh mesh = GetParam().build();
    ASSERT_FALSE(mesh.empty());
    const mesh_test::ClosureReport report = mesh_test::closure(mesh);
    EXPECT_EQ(report.unmatchedEdges, 0u);
    EXPECT_EQ(report.collapsedTriangles, 0u);
    EXPECT_EQ(mesh_test::badVertices(mesh), 0u);
    EXPECT_EQ(mesh_test::trianglesFacingAgainstNormals(mesh), 0u);
    // Positive signed volume means the triangles wind outward overall.
    const double volume = mesh_test::signedVolume(mesh);
    EXPECT_GT(volume, 0.0);
    // Cases with expectedVolume 0 skip this check.
    if (GetParam().expectedVolume > 0.0) {
        EXPECT_NEAR(volume, GetParam().expectedVolume,
                    GetParam().expectedVolume * GetParam().tolerance);
    }
    for (const std::uint32_t index : mesh.indices()) {
        ASSERT_LT(index, mesh.vertices().size());
    }
}

TEST_P(Primitive, StaysOutwardWhenMirrored)
{
    // The -1 in the last argument is the mirroring in this test's name. Mirroring flips winding,
    // so this checks that placed keeps triangles outward and the surface closed.
    const Mesh mesh = placed(GetParam().build(), {0.5f, 0.0f, 0.0f}, 0.7f, {-1.0f, 2.0f, 1.0f});
    EXPECT_GT(mesh_test::signedVolume(mesh), 0.0);
    EXPECT_EQ(mesh_test::trianglesFacingAgainstNormals(mesh), 0u);
    EXPECT_EQ(mesh_test::closure(mesh).unmatchedEdges, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modelling, Primitive, ::testing::ValuesIn(primitiveCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Modelling, CreasedLatheKeepsSidesAndCapsSharp)
{
    LatheProfile profile({0.0f, 0.0f}, plain);
    profile.lineTo({1.0f, 0.0f}).crease().lineTo({1.0f, 2.0f}, 3).crease().lineTo({0.0f, 2.0f});
    LatheOptions options;
    options.segments = 32;
    const Mesh mesh = lathe(profile, options);
    for (const MeshVertex& vertex : mesh.vertices()) {
        // A vertex on the rim at radius 1 and height 0 or 2 lies on both the side and a cap.
        const bool onCap = vertex.position.y == 0.0f || vertex.position.y == 2.0f;
        const bool onSide = glm::length(glm::vec2(vertex.position.x, vertex.position.z)) > 0.999f;
        // A rim vertex belongs to the side or to a cap; its normal says which, never between.
        if (onSide && !onCap) {
            // Side vertices must be horizontal, and cap vertices vertical.
            EXPECT_NEAR(vertex.normal.y, 0.0f, 1e-5f);
        } else if (onCap && !onSide) {
            EXPECT_NEAR(std::abs(vertex.normal.y), 1.0f, 1e-5f);
        } else {
            // Rim vertices must take one of the two normals, never a blend of them.
            EXPECT_TRUE(std::abs(vertex.normal.y) < 1e-5f ||
                        std::abs(std::abs(vertex.normal.y) - 1.0f) < 1e-5f);
        }
    }
}

TEST(Modelling, BandsCoverTheTopFromTheOutlineInwards)
{
    PrismShape shape;
    shape.outline = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    shape.top = 0.1f;
    const Mesh mesh = prism(shape, plain, plain, {{0.25f, other}});
    // The band's colour reaches exactly to the inset border; the rest of the top is plain.
    for (const MeshVertex& vertex : mesh.vertices()) {
        // Only top-facing vertices on the top face are checked; the sides and bottom are skipped.
        if (vertex.position.y != 0.1f || vertex.normal.y < 0.5f) {
            continue;
        }
        // This is the distance in from the square's nearest edge: a vertex at (0.8, 0.1) lies 0.2
        // in, inside the 0.25 band.
        const float fromEdge =
            1.0f - std::max(std::abs(vertex.position.x), std::abs(vertex.position.z));
        if (vertex.color == other.color) {
            EXPECT_LE(fromEdge, 0.25f + 1e-6f);
        } else {
            EXPECT_GE(fromEdge, 0.25f - 1e-6f);
        }
    }
    // Insetting the 2 by 2 square by 0.25 moves its corner (1,1) to (0.75,0.75).
    EXPECT_EQ(insetOutline(shape.outline, 0.25f)[2], glm::vec2(0.75f, 0.75f));
}

TEST(Modelling, PackedMaterialCarriesRoughnessMetallicAndGlow)
{
    const struct {
        Surface surface;
        float packed;
    } cases[] = {
        {{{1, 1, 1}, 5.0f / 15.0f, 1.0f, true}, 501.0f},
        {{{1, 1, 1}, 1.0f, 1.0f, false}, 255.0f},
        {{{1, 1, 1}, 0.0f, 0.0f, false}, 0.0f},
        {{{1, 1, 1}, 0.31f, 0.0f, false}, 5.0f},
    };
    for (const auto& entry : cases) {
        // Packed values are compared exactly. After unpacking, only the emissive flag is checked
        // to come back as 1 or 0.
        EXPECT_EQ(packMaterial(entry.surface), entry.packed);
        const auto material = unpackTwmsMaterial(entry.packed);
        ASSERT_TRUE(material.has_value());
        EXPECT_EQ(material->emissive, entry.surface.emissive ? 1.0f : 0.0f);
    }
}
