// The showcase's look-at, projection and placement matrices against their closed forms.

#include "asset-io/herokit/TeskMetal4HeroShowcaseRendererV1040.h"

#include <gtest/gtest.h>
#include <glm/vec4.hpp>

using Renderer = TeskMetal4HeroShowcaseRendererV1040;

TEST(HeroShowcaseMatrices, PerspectiveHasTheShowcaseFigures)
{
    const glm::mat4 projection = Renderer::makePerspective(44.0f, 1600.0f / 900.0f, 0.1f, 80.0f);
    constexpr float tolerance = 1e-6f;
    EXPECT_NEAR(projection[1][1], 2.4750867f, 2e-6f);
    EXPECT_NEAR(projection[0][0], 1.3922362f, tolerance);
    EXPECT_NEAR(projection[2][2], -1.0012516f, tolerance);
    EXPECT_NEAR(projection[3][2], -0.10012516f, tolerance);
    EXPECT_EQ(projection[2][3], -1.0f);
    EXPECT_EQ(projection[3][3], 0.0f);
    // Depth runs from 0 at the near plane to 1 at the far plane.
    for (const auto& [distance, depth] : {std::pair{0.1f, 0.0f}, std::pair{80.0f, 1.0f}}) {
        const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
        EXPECT_NEAR(clip.z / clip.w, depth, 1e-5f);
    }
}

TEST(HeroShowcaseMatrices, PlacementAndViewHaveTheirClosedForms)
{
    const glm::mat4 translation = Renderer::makeTRS({1.0f, 2.0f, 3.0f}, 0.0f, 1.0f);
    glm::mat4 expected(1.0f);
    expected[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    EXPECT_EQ(translation, expected);

    // A quarter turn about y takes +x to -z, then the scale and the translation apply.
    const glm::mat4 placed = Renderer::makeTRS({1.0f, 0.0f, 0.0f}, 1.5707964f, 2.0f);
    const glm::vec4 moved = placed * glm::vec4(1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(moved.x, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.y, 2.0f, 1e-6f);
    EXPECT_NEAR(moved.z, -2.0f, 1e-6f);

    const glm::mat4 view =
        Renderer::makeLookAt({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    glm::mat4 expectedView(1.0f);
    expectedView[3] = {0.0f, 0.0f, -5.0f, 1.0f};
    EXPECT_EQ(view, expectedView);
}
