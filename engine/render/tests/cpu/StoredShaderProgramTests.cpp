/*
 * Tests that StoredShaderProgram::encode and decode round-trip one compiled GLSL module per entry
 * point of ShaderProgram, and that decode refuses each kind of damaged list. The helpers compile
 * the smallest module of a stage, build one module per entry point in table order, and find the
 * first entry of a stage so that two modules of different stages can be swapped. Each damage case
 * starts from a freshly built program, so the cases never compound.
 */
#include "engine/render/ShaderProgram.h"
#include "engine/render/StoredShaderProgram.h"

#include "platform/gpu/ShaderCompiler.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using platform::gpu::ShaderStage;
using StoredShaderProgram::EntryPointWords;

namespace {

// The smallest module of each stage, each with its entry point `main`.
std::vector<std::uint32_t> smallModule(ShaderStage stage)
{
    // Only the vertex stage gets the vertex source; every other stage gets the fragment source,
    // which writes location 0.
    const std::string_view source = stage == ShaderStage::vertex
                                        ? "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n"
                                        : "#version 450\nlayout(location = 0) out vec4 colour;\n"
                                          "void main() { colour = vec4(1.0); }\n";
    // Only the compiled words are kept; the third argument names the module in the compiler's
    // messages.
    return platform::gpu::compileGLSL(source, stage, "small module").words;
}

// A module of the right stage for every entry point of the program.
EntryPointWords smallProgram()
{
    EntryPointWords programs;
    // The modules follow the order of ShaderProgram::entryPoints, which is the order decode checks
    // stages in.
    for (const ShaderEntryPoint& entryPoint : ShaderProgram::entryPoints) {
        programs.push_back(smallModule(entryPoint.stage));
    }
    return programs;
}

std::size_t firstEntryOfStage(ShaderStage stage)
{
    for (std::size_t entry = 0; entry < ShaderProgram::entryPoints.size(); ++entry) {
        if (ShaderProgram::entryPoints[entry].stage == stage) {
            return entry;
        }
    }
    // Returns size() when no entry has the stage, which the ASSERT_LT checks below catch before
    // anything is indexed with it.
    return ShaderProgram::entryPoints.size();
}

} // namespace

TEST(StoredShaderProgram, ReadsBackWhatItStores)
{
    const EntryPointWords programs = smallProgram();
    // Without this guard, a compiler that gave no words would let the round trip pass on empty
    // modules.
    ASSERT_FALSE(programs.front().empty());
    // Compares equal only when decode gives back the same modules in the same order.
    EXPECT_EQ(StoredShaderProgram::decode(StoredShaderProgram::encode(programs)), programs);
}

// Contents whose digest the cache vouches for may still have been written by anyone: none of
// these reaches a driver.
TEST(StoredShaderProgram, RefusesWhatIsNotAValidModuleOfEachEntryPointsStage)
{
    const std::size_t vertexEntry = firstEntryOfStage(ShaderStage::vertex);
    const std::size_t fragmentEntry = firstEntryOfStage(ShaderStage::fragment);
    ASSERT_LT(vertexEntry, ShaderProgram::entryPoints.size());
    ASSERT_LT(fragmentEntry, ShaderProgram::entryPoints.size());

    struct Damage {
        std::string what;
        std::function<void(EntryPointWords&)> apply;
    };
    const std::vector<Damage> damages{
        {"one module too few",
         [](EntryPointWords& programs) {
             programs.pop_back();
         }},
        {"one module too many",
         [](EntryPointWords& programs) {
             programs.push_back(programs.back());
         }},
        {"a module of another stage",
         [&](EntryPointWords& programs) {
             // The count and each module stay valid; only the stage that each entry point expects
             // is wrong. vertexEntry and fragmentEntry always differ because their stages differ.
             std::swap(programs[vertexEntry], programs[fragmentEntry]);
         }},
        {"a module cut short",
         [](EntryPointWords& programs) {
             // Drops the last word of the first module.
             programs[0].pop_back();
         }},
        {"a module with another magic",
         [](EntryPointWords& programs) {
             // Flips the lowest bit of the first module's first word, its magic.
             programs[0][0] ^= 1;
         }},
        {"an entry point of another name",
         [](EntryPointWords& programs) {
             for (std::uint32_t& word : programs[0]) {
                 // "main" as the entry point's literal name, least significant byte first.
                 if (word == 0x6e69616du) {
                     // Rewrites that word so the entry point's name no longer matches main, while
                     // the module keeps its shape.
                     word = 0x6e69616eu;
                 }
             }
         }},
    };
    for (const Damage& damage : damages) {
        // A fresh program for each case, so only one damage is applied at a time.
        EntryPointWords programs = smallProgram();
        damage.apply(programs);
        // encode must accept each damaged list; only decode is expected to refuse it.
        EXPECT_FALSE(StoredShaderProgram::decode(StoredShaderProgram::encode(programs)))
            << damage.what;
    }

    std::vector<std::byte> stored = StoredShaderProgram::encode(smallProgram());
    // The extra byte goes after encode's output rather than into a module, so it tests decode's
    // check on the total length.
    stored.push_back(std::byte{0});
    EXPECT_FALSE(StoredShaderProgram::decode(stored)) << "a byte after the last module";
    // An empty byte range must decode to nothing.
    EXPECT_FALSE(StoredShaderProgram::decode({})) << "nothing";
}
