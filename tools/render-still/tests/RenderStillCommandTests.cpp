/*
 * Tests render-still's command line for values, defaults and refusals, and, when a GPU device
 * exists, that both worlds are written as a PNG of exactly the requested size.
 */
#include "RenderStillCommand.h"

#include "platform/gpu/Device.h"
#include "platform/image/PNGCodec.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Returns options only when reading is run; errorText, if given, receives whatever was written to
// errors either way.
std::optional<RenderStillOptions> parse(std::vector<std::string_view> arguments,
                                        std::string* errorText = nullptr)
{
    std::ostringstream output;
    std::ostringstream errors;
    auto read = parseRenderStillArguments(arguments, output, errors);
    if (errorText != nullptr) {
        *errorText = errors.str();
    }
    if (read.reading != commandline::Reading::run) {
        return std::nullopt;
    }
    return read.options;
}

} // namespace

TEST(RenderStillCommand, ReadsSizeAndOutput)
{
    // Options may come in any order, with --out between --width and --height.
    const auto options = parse({"--width", "640", "--out", "frame.png", "--height", "360"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 640);
    EXPECT_EQ(options->height, 360);
    EXPECT_EQ(options->output, "frame.png");
    const auto defaults = parse({"--out", "still.png"});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->width, 1280);
    EXPECT_EQ(defaults->height, 720);
    EXPECT_EQ(defaults->world, RenderStillWorld::game);
    EXPECT_EQ(defaults->modeIndex, 0);
    // The mode is read for the test world too, although makeWorld does not use it there.
    const auto world = parse({"--world", "test", "--mode", "3", "--out", "still.png"});
    ASSERT_TRUE(world);
    EXPECT_EQ(world->world, RenderStillWorld::test);
    EXPECT_EQ(world->modeIndex, 3);
}

TEST(RenderStillCommand, RefusesWrongCommandLines)
{
    // Refused: no arguments and no --out at all, a flag without its value, sides below 1, not
    // numeric or above 8192, an unknown flag, an unknown world, and modes outside 0 to 3.
    const std::vector<std::vector<std::string_view>> wrong{
        {},
        {"--width", "640"},
        {"--out"},
        {"--out", "a.png", "--width", "0"},
        {"--out", "a.png", "--height", "-3"},
        {"--out", "a.png", "--width", "12px"},
        {"--out", "a.png", "--width", "99999"},
        {"--out", "a.png", "--depth", "3"},
        {"--out", "a.png", "--world", "moon"},
        {"--out", "a.png", "--mode", "4"},
        {"--out", "a.png", "--mode", "-1"},
    };
    for (const auto& arguments : wrong) {
        std::string errors;
        EXPECT_FALSE(parse(arguments, &errors));
        EXPECT_FALSE(errors.empty());
    }
    // Through runRenderStill a wrong command line returns 2 before any GPU device is opened.
    std::ostringstream output;
    std::ostringstream errors;
    const std::vector<std::string_view> noOutput{"--width", "64"};
    EXPECT_EQ(runRenderStill(noOutput, output, errors), 2);
}

TEST(RenderStillCommand, WritesTheFrameOfEitherWorldAsAPNG)
{
    // Without a GPU the frame cannot be rendered, so the test is skipped rather than failed.
    if (platform::gpu::Device::makeSystemDefault() == nullptr) {
        GTEST_SKIP() << "No GPU device";
    }
    // The test world renders from the scratch vault, the game world from the game's own vault
    // spec.
    for (const std::string_view world : {"test", "game"}) {
        const TemporaryFolder folder;
        const auto picture = folder.path() / "render-still-test.png";
        const std::string outputText = picture.string();
        const std::vector<std::string_view> arguments{"--width", "96",  "--height", "64",
                                                      "--world", world, "--out",    outputText};
        std::ostringstream output;
        std::ostringstream errors;
        EXPECT_EQ(runRenderStill(arguments, output, errors), 0) << world << ": " << errors.str();
        // The picture is read back before it is removed, so the checks below see what was written.
        const auto image = platform::image::readPNG(picture);
        std::filesystem::remove(picture);
        ASSERT_TRUE(image) << world;
        // The written image must have exactly the requested 96 by 64 pixels.
        EXPECT_EQ(image->width, 96u);
        EXPECT_EQ(image->height, 64u);
    }
}
