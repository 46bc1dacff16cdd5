// Each archetype's generated script run for real by the modelling application in the
// background, then the scene it built read back through the application's own Python: the
// boxes the recipe lists, each with its size, and the lowest vertex on the ground plane.

#include "asset-io/herokit/TeskPromptToBlenderRecipeV1265.h"
#include "platform/json/Json.h"

#include "HeroTestFiles.h"

#include "platform/core/AtomicFileWriter.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>

using herokit::testing::ScratchFolder;

namespace {

struct ExpectedBox {
    std::string name;
    // The recipe's location and size, y up.
    glm::vec3 location;
    glm::vec3 size;
};

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), e.g. it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char character : text) {
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return quoted + "'";
}

// The whole standard output of a command, or none when it could not be started or failed.
std::optional<std::string> outputOf(const std::string& command)
{
    // popen runs the command through the shell; standard error is discarded, so the output holds
    // standard output only.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    // Reads until fread returns 0, at end of output or on a read error.
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), read);
    }
    // pclose gives a nonzero status when the command exited with a failure, and the collected
    // output is then dropped.
    return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// Uses the first occurrence of the prefix anywhere in the output. When no newline follows, find
// gives npos and substr takes the rest of the output.
std::optional<std::string> lineAfter(const std::string& output, std::string_view prefix)
{
    const std::size_t at = output.find(prefix);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + prefix.size();
    return output.substr(start, output.find('\n', start) - start);
}

// Three body boxes plus 2 × 3 legs make nine boxes. Leg names use the text labels rather than
// formatted floats, e.g. "leg_-1.1_0.0".
std::vector<ExpectedBox> bossBoxes()
{
    std::vector<ExpectedBox> boxes = {
        {"thorax", {0.0f, 1.25f, 0.0f}, {1.6f, 0.95f, 2.2f}},
        {"acid_sac_L", {-0.65f, 1.55f, -0.35f}, {0.55f, 0.55f, 0.75f}},
        {"acid_sac_R", {0.65f, 1.55f, -0.35f}, {0.55f, 0.55f, 0.75f}},
    };
    for (const auto& [sx, sxText] : {std::pair{-1.1f, "-1.1"}, std::pair{1.1f, "1.1"}}) {
        for (const auto& [sz, szText] :
             {std::pair{-0.85f, "-0.85"}, std::pair{0.0f, "0.0"}, std::pair{0.85f, "0.85"}}) {
            boxes.push_back({std::string("leg_") + sxText + "_" + szText,
                             {sx, 0.55f, sz},
                             {0.24f, 1.1f, 0.24f}});
        }
    }
    return boxes;
}

class RecipeInBlender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test is skipped, not failed, when Blender's version query cannot run or exits with a
        // failure.
        if (!outputOf("blender --background --factory-startup --version")) {
            GTEST_SKIP() << "the modelling application (Debian's blender) cannot start here";
        }
    }

    void checkScene(std::string_view prompt, const std::vector<ExpectedBox>& expected)
    {
        const TeskBlenderAssetRecipeV1265 recipe =
            TeskPromptToBlenderRecipeV1265::compileRecipe(prompt);
        const ScratchFolder scratch;
        const std::filesystem::path script = scratch.path() / "recipe.py";
        platform::writeFileAtomically(script, recipe.blenderPythonScript);
        // The two scripts run in order, the recipe and then the probe. --python-exit-code 1 makes
        // a Python exception end Blender with status 1, so outputOf returns none.
        const auto output = outputOf(
            "blender --background --factory-startup --python-exit-code 1 --python " +
            shellQuoted(script.string()) + " --python " + shellQuoted(HEROKIT_BLENDER_SCENE_PROBE));
        ASSERT_TRUE(output) << "the modelling application failed on the script";
        EXPECT_EQ(lineAfter(*output, "RECIPE_READY:"), recipe.assetStem);
        const auto probe = lineAfter(*output, "SCENE_PROBE:");
        ASSERT_TRUE(probe);

        // Objects are keyed by name. emplace keeps the first of any duplicate name, so the size
        // check below also fails on duplicates. The pointers refer into `objects`, which stays
        // alive until the end of this function.
        std::map<std::string, const platform::json::Value*> built;
        const platform::json::Value objects = platform::json::decode(*probe);
        for (const platform::json::Value& object : objects) {
            built.emplace(platform::json::require<std::string>(object, "name"), &object);
        }
        ASSERT_EQ(built.size(), expected.size());
        double lowest = 1e9;
        for (const ExpectedBox& box : expected) {
            ASSERT_TRUE(built.contains(box.name)) << box.name;
            const platform::json::Value& object = *built.at(box.name);
            EXPECT_EQ(platform::json::require<int>(object, "vertexCount"), 8) << box.name;
            // Blender's z is the recipe's y, its y the recipe's z.
            const glm::vec3 location{box.location.x, box.location.z, box.location.y};
            const glm::vec3 half = glm::vec3(box.size.x, box.size.z, box.size.y) * 0.5f;
            for (int axis = 0; axis < 3; ++axis) {
                const double minimum = object["minimum"][axis].get<double>();
                const double maximum = object["maximum"][axis].get<double>();
                EXPECT_NEAR(minimum, location[axis] - half[axis], 1e-5) << box.name << axis;
                EXPECT_NEAR(maximum, location[axis] + half[axis], 1e-5) << box.name << axis;
            }
            // Tracks the lowest Blender z over all boxes. For the boss, a leg centred at height
            // 0.55 with height 1.1 reaches down to 0.
            lowest = std::min(lowest, object["minimum"][2].get<double>());
        }
        // The recipe must stand on the ground plane: the lowest point has to be 0, not merely
        // above it.
        EXPECT_NEAR(lowest, 0.0, 1e-6);
    }
};

} // namespace

TEST_F(RecipeInBlender, StorefrontBuildsItsFiveBoxes)
{
    checkScene("a bodega on the corner",
               {
                   {"wall_L", {-3.2f, 2.2f, 0.0f}, {1.4f, 4.4f, 6.2f}},
                   {"wall_R", {3.2f, 2.2f, 0.0f}, {1.4f, 4.4f, 6.2f}},
                   {"header", {0.0f, 3.8f, 0.0f}, {7.8f, 1.4f, 6.4f}},
                   {"awning", {0.0f, 3.2f, 3.5f}, {7.4f, 0.35f, 1.4f}},
                   {"neon_sign", {0.0f, 3.9f, 3.35f}, {4.6f, 0.55f, 0.16f}},
               });
}

TEST_F(RecipeInBlender, BossBuildsItsBodyAndSixLegs)
{
    // A newline and both kinds of quote in the prompt must not stop the generated script from
    // running in Blender.
    checkScene("subway crawler\nwith 'quotes' and \"more\"", bossBoxes());
}

TEST_F(RecipeInBlender, BarricadeBuildsItsThreeBoxes)
{
    // An empty prompt is expected to produce the barricade's three boxes.
    checkScene("", {
                       {"jersey_base", {0.0f, 0.45f, 0.0f}, {3.2f, 0.90f, 0.72f}},
                       {"hazard_bar", {0.0f, 1.05f, 0.0f}, {3.0f, 0.22f, 0.18f}},
                       {"strobe_lamp", {1.2f, 1.32f, 0.0f}, {0.24f, 0.28f, 0.24f}},
                   });
}
