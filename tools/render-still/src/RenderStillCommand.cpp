#include "RenderStillCommand.h"

#include "tools/CommandLine.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/gpu/Device.h"
#include "platform/image/PNGCodec.h"

#include "TestWorld.h"

#include <random>
#include <string>
#include <system_error>

namespace {

constexpr int success = 0;
constexpr int failure = 1;
constexpr int usageError = 2;

void printUsage(std::ostream& errors)
{
    errors << "usage: render-still --out FILE [--width PIXELS] [--height PIXELS]\n"
              "                    [--world game|test] [--mode 0-3]\n"
              "Renders one offscreen frame of a world (the game in mode 0 unless given;\n"
              "1280 x 720 unless given, each side 1 to "
           << renderStillLargestSide << ") and writes it to FILE as a PNG.\n";
}

// The game world in its mode, with its camera on the mode's shot so that one frame shows it.
std::shared_ptr<VollaryWorldProtocol> makeWorld(const RenderStillOptions& options)
{
    if (options.world == RenderStillWorld::test) {
        return std::make_shared<TestWorld>();
    }
    auto world = std::make_shared<BrimmochTarvelWorld>(options.modeIndex, 0xB5120262600);
    world->convergeCameraImmediately();
    return world;
}

// A vault folder of its own under the temporary folder, removed afterwards: the vault writes
// its archive into its folder.
class ScratchVaultFolder {
public:
    ScratchVaultFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("render-still-vault-" + std::to_string(random()) + std::to_string(random()));
        std::error_code ignored;
        std::filesystem::create_directories(m_path, ignored);
    }
    ~ScratchVaultFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchVaultFolder(const ScratchVaultFolder&) = delete;
    ScratchVaultFolder& operator=(const ScratchVaultFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

std::optional<RenderStillOptions>
parseRenderStillArguments(std::span<const std::string_view> arguments, std::ostream& errors)
{
    RenderStillOptions options;
    std::string output;
    std::string world = "game";
    commandline::CommandLine commandLine("render-still");
    commandLine.text("--out", output);
    commandLine.wholeNumber("--width", options.width, 1, renderStillLargestSide);
    commandLine.wholeNumber("--height", options.height, 1, renderStillLargestSide);
    commandLine.choice("--world", world, {"game", "test"});
    commandLine.wholeNumber("--mode", options.modeIndex, 0, renderStillModeCount - 1);
    if (!commandLine.parse(arguments, errors) || !commandLine.isGiven("--out", errors)) {
        printUsage(errors);
        return std::nullopt;
    }
    options.output = output;
    options.world = world == "game" ? RenderStillWorld::game : RenderStillWorld::test;
    return options;
}

int runRenderStill(std::span<const std::string_view> arguments, std::ostream& errors)
{
    const auto options = parseRenderStillArguments(arguments, errors);
    if (!options) {
        return usageError;
    }
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        errors << "render-still: no GPU device: " << whyUnavailable << "\n";
        return failure;
    }
    const ScratchVaultFolder vaultFolder;
    VollaryVaultSpec spec = BrimmochTarvelWorld::vaultSpec();
    if (options->world == RenderStillWorld::test) {
        spec = VollaryVaultSpec{};
        spec.vaultSubfolderName = "RenderStillVault";
        spec.pakFilename = "RenderStill.twpak";
        spec.fallbackAbsoluteVaultPath = vaultFolder.path().string();
    }
    auto vault = std::make_shared<VollaryMeshVault>(device, spec);
    auto renderer = VollaryMetal4Renderer::make(device, makeWorld(*options), vault);
    if (renderer == nullptr) {
        errors << "render-still: the renderer could not be created\n";
        return failure;
    }
    const auto frame = renderer->renderOffscreenRetinaFrame(options->width, options->height);
    if (!frame.image) {
        errors << "render-still: the frame could not be rendered\n";
        return failure;
    }
    try {
        platform::image::writePNG(options->output, *frame.image);
    } catch (const std::filesystem::filesystem_error& error) {
        errors << "render-still: cannot write " << options->output.string() << ": "
               << error.code().message() << "\n";
        return failure;
    }
    return success;
}
