/*
 * Tests how InstanceWindows::covering splits a run of instance records into windows. Each window
 * is bound at a byte offset and indexed from firstInstance, so the shader's fixed-size instance
 * array never reaches past what was bound. The shader-source test ties the array sizes the program
 * declares to the C++ capacities.
 */
#include "InstanceWindows.h"
#include "InstancePacking.h"

#include "engine/render/ShaderProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Byte size of one instance record; every window offset must be a multiple of it as well as of the
// device alignment.
constexpr std::uint64_t recordBytes = 112;

} // namespace

TEST(InstanceWindows, CoverTheRunInOrderAtOffsetsTheDeviceAccepts)
{
    struct Case {
        std::string what;
        std::int64_t offset;
        std::int64_t count;
        std::uint64_t alignment;
    };
    const std::vector<Case> cases{
        {"one instance at the start", 0, 1, 16},
        {"a run inside one window", 37, 30, 16},
        {"a run longer than a window", 5, 400, 16},
        {"the coarsest alignment", 3001, 71, 256},
        {"a run that starts between steps and spans windows", 250, 300, 64},
        {"the whole ring", 0, 3072, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto windows = InstanceWindows::covering(c.offset, c.count, recordBytes, c.alignment);
        ASSERT_FALSE(windows.empty());
        // next tracks the instance each window must start on. The windows must follow one another
        // with no gap or overlap, and must end exactly at offset + count.
        std::uint64_t next = static_cast<std::uint64_t>(c.offset);
        for (const InstanceWindow& window : windows) {
            EXPECT_EQ(window.byteOffset % c.alignment, 0u);
            EXPECT_EQ(window.byteOffset % recordBytes, 0u);
            EXPECT_GT(window.count, 0u);
            EXPECT_LE(window.firstInstance + window.count, InstanceWindows::capacity);
            EXPECT_EQ(window.byteOffset / recordBytes + window.firstInstance, next);
            next += window.count;
        }
        EXPECT_EQ(next, static_cast<std::uint64_t>(c.offset + c.count));
    }
}

TEST(InstanceWindows, StartAtTheRunWhereTheAlignmentAllowsAndSplitOnlyWhenFull)
{
    EXPECT_EQ(InstanceWindows::covering(5, 3, recordBytes, 16),
              (std::vector<InstanceWindow>{{5 * recordBytes, 0, 3}}));
    // At 256 bytes, 5 × 112 = 560 is not aligned, so the window starts at byte 0 and skips the
    // first five records through firstInstance.
    EXPECT_EQ(InstanceWindows::covering(5, 3, recordBytes, 256),
              (std::vector<InstanceWindow>{{0, 5, 3}}));
    // A window holds at most 146 records, and a run is split only when one fills, which leaves 8
    // for the last window here.
    EXPECT_EQ(InstanceWindows::covering(0, 300, recordBytes, 16),
              (std::vector<InstanceWindow>{
                  {0, 0, 146}, {146 * recordBytes, 0, 146}, {292 * recordBytes, 0, 8}}));
    EXPECT_TRUE(InstanceWindows::covering(7, 0, recordBytes, 16).empty());
    // An empty run or a negative offset yields no windows.
    EXPECT_TRUE(InstanceWindows::covering(-1, 4, recordBytes, 16).empty());
}

TEST(InstanceWindows, TheShaderProgramDeclaresAWindowAndTheLightsAtTheirCapacities)
{
    // A block declared larger than its window would read records the draw never bound.
    const std::string_view program = ShaderProgram::source();
    EXPECT_NE(program.find("VollaryInstanceGPU instances[" +
                           std::to_string(InstanceWindows::capacity) + "];"),
              std::string_view::npos);
    EXPECT_NE(program.find("VollaryPointLightGPU pointLights[" +
                           std::to_string(InstancePacking::pointLightCapacity) + "];"),
              std::string_view::npos);
    // The renderer picks the lit stage's variant by the lights that stage shades unrolled.
    EXPECT_NE(program.find("const int unrolledLightCount = " +
                           std::to_string(InstancePacking::unrolledLightCount) + ";"),
              std::string_view::npos);
}
