/*
 * Checks that the vertex constructor keeps roughness within [0.04, 1], turning NaN into 1, keeps
 * metallic and emissive within [0, 1], and stores position, normal, uv and colour unchanged.
 */
#include "engine/scene/VollaryGPUVertex.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <limits>

namespace {

// The three inputs given to the constructor, then the values its lanes must hold afterwards.
struct MaterialClampCase {
    float roughness;
    float metallic;
    float emissive;
    float storedRoughness;
    float storedMetallic;
    float storedEmissive;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MaterialClampCase& c, std::ostream* os)
{
    *os << c.roughness << ' ' << c.metallic << ' ' << c.emissive;
}

class VollaryGPUVertexClamp : public testing::TestWithParam<MaterialClampCase> {};

TEST_P(VollaryGPUVertexClamp, KeepsMaterialLanesInTheirRanges)
{
    const MaterialClampCase& c = GetParam();
    const VollaryGPUVertex vertex({1, 2, 3}, {0, 1, 0}, {0.25f, 0.75f}, {0.5f, 0.6f, 0.7f},
                                  c.roughness, c.metallic, c.emissive);
    // Exact float equality holds because clamping returns either the bound or the input unchanged.
    EXPECT_EQ(vertex.uvRoughMetal.z, c.storedRoughness);
    EXPECT_EQ(vertex.uvRoughMetal.w, c.storedMetallic);
    EXPECT_EQ(vertex.colorAndEm.w, c.storedEmissive);
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The cases cover values below range, inside it, above it, exactly at the lower roughness bound,
// and a NaN roughness, which must come out as 1.
INSTANTIATE_TEST_SUITE_P(Cases, VollaryGPUVertexClamp,
                         testing::Values(MaterialClampCase{0, 1.5f, -0.3f, 0.04f, 1, 0},
                                         MaterialClampCase{0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.75f},
                                         MaterialClampCase{2, -1, 3, 1, 0, 1},
                                         MaterialClampCase{0.04f, 0, 0, 0.04f, 0, 0},
                                         MaterialClampCase{notANumber, 0, 0, 1, 0, 0}));

// The w lanes of position and normal are fixed at 1 and 0 by the constructor whatever the inputs.
TEST(VollaryGPUVertex, FillsPositionNormalUvAndColourLanes)
{
    const VollaryGPUVertex vertex({1, 2, 3}, {0, 0, -1}, {0.25f, 0.75f}, {0.5f, 0.6f, 0.7f}, 0.3f,
                                  0.2f, 0.1f);
    EXPECT_EQ(vertex.posAndPad, glm::vec4(1, 2, 3, 1));
    EXPECT_EQ(vertex.normAndPad, glm::vec4(0, 0, -1, 0));
    EXPECT_EQ(vertex.uvRoughMetal, glm::vec4(0.25f, 0.75f, 0.3f, 0.2f));
    EXPECT_EQ(vertex.colorAndEm, glm::vec4(0.5f, 0.6f, 0.7f, 0.1f));
}

} // namespace
