/*
 * Implements the render-still command: it reads the command line into options, opens the system's
 * default GPU device, builds a mesh vault and a renderer for the game or test world, renders one
 * offscreen frame and writes it as a PNG. Each failing step writes one line on errors and returns
 * 1, while command-line outcomes return the library's exit status. The test world gets a vault
 * spec of its own whose fallback path is a scratch folder, removed when runRenderStill returns.
 */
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

// The game world in its mode, with its camera on the mode's shot so that one frame shows it.
std::shared_ptr<VollaryWorldProtocol> makeWorld(const RenderStillOptions& options)
{
    // The test world takes no mode, so modeIndex is unused for it.
    if (options.world == RenderStillWorld::test) {
        return std::make_shared<TestWorld>();
    }
    // A fixed constant is passed, so each run builds the same table for a given mode.
    auto world = std::make_shared<BrimmochTarvelWorld>(options.modeIndex, 0xB5120262600);
    // Settling the camera at once keeps the single frame from catching it partway to the mode's
    // shot.
    world->convergeCameraImmediately();
    return world;
}

// A vault folder of its own under the temporary folder, removed afterwards: the vault writes
// its archive into its folder.
class ScratchVaultFolder {
public:
    ScratchVaultFolder()
    {
        // Two draws from random_device make the name unlikely to clash with another run's folder
        // in the shared temporary folder.
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("render-still-vault-" + std::to_string(random()) + std::to_string(random()));
        // A failed creation is not reported here.
        std::error_code ignored;
        std::filesystem::create_directories(m_path, ignored);
    }
    ~ScratchVaultFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Copying is deleted because two copies would remove the same folder.
    ScratchVaultFolder(const ScratchVaultFolder&) = delete;
    ScratchVaultFolder& operator=(const ScratchVaultFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

commandline::ReadOptions<RenderStillOptions>
parseRenderStillArguments(std::span<const std::string_view> arguments, std::ostream& output,
                          std::ostream& errors)
{
    commandline::ReadOptions<RenderStillOptions> read;
    RenderStillOptions& options = read.options;
    // Text values are read into strings and turned into the path and the world after reading.
    std::string outputPath;
    std::string world = "game";
    commandline::CommandLine commandLine(
        "render-still", "Renders one offscreen frame of a world and writes it to a PNG file.");
    commandLine.text("--out", outputPath, "FILE", "The PNG file to write");
    // A command line without --out is refused.
    commandLine.require("--out");
    commandLine.wholeNumber("--width", options.width, "The frame's width in pixels (1280)", 1,
                            renderStillLargestSide);
    commandLine.wholeNumber("--height", options.height, "The frame's height in pixels (720)", 1,
                            renderStillLargestSide);
    commandLine.choice("--world", world, {"game", "test"},
                       "The game's table, or the test world's empty vault (game)");
    // With renderStillModeCount 4, the accepted modes are 0 to 3.
    commandLine.wholeNumber("--mode", options.modeIndex, "The game's mode (0)", 0,
                            renderStillModeCount - 1);
    read.reading = commandLine.read(arguments, output, errors);
    // These conversions run whatever the outcome; callers use the options only when reading is
    // run.
    options.output = outputPath;
    // choice admits only game or test, so anything other than game is test.
    options.world = world == "game" ? RenderStillWorld::game : RenderStillWorld::test;
    return read;
}

int runRenderStill(std::span<const std::string_view> arguments, std::ostream& output,
                   std::ostream& errors)
{
    const auto read = parseRenderStillArguments(arguments, output, errors);
    if (read.reading != commandline::Reading::run) {
        return commandline::exitStatusOf(read.reading);
    }
    const RenderStillOptions& options = read.options;
    std::string whyUnavailable;
    // When no device comes back, whyUnavailable carries the reason printed below.
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        errors << "render-still: no GPU device: " << whyUnavailable << "\n";
        return failure;
    }
    // Declared before the vault and renderer, so it is destroyed after them and the folder is
    // removed only once they are gone.
    const ScratchVaultFolder vaultFolder;
    VollaryVaultSpec spec = BrimmochTarvelWorld::vaultSpec();
    // The test world drops the game's vault spec for an empty one with its own archive names,
    // falling back on the scratch folder.
    if (options.world == RenderStillWorld::test) {
        spec = VollaryVaultSpec{};
        spec.vaultSubfolderName = "RenderStillVault";
        spec.pakFilename = "RenderStill.twpak";
        spec.fallbackAbsoluteVaultPath = vaultFolder.path().string();
    }
    auto vault = std::make_shared<VollaryMeshVault>(device, spec);
    auto renderer = VollaryMetal4Renderer::make(device, makeWorld(options), vault);
    if (renderer == nullptr) {
        errors << "render-still: the renderer could not be created\n";
        return failure;
    }
    // Width and height come from the command line, each within 1 to 8192.
    const auto frame = renderer->renderOffscreenRetinaFrame(options.width, options.height);
    if (!frame.image) {
        errors << "render-still: the frame could not be rendered\n";
        return failure;
    }
    // Only filesystem errors from writing become a message; any other exception propagates.
    try {
        platform::image::writePNG(options.output, *frame.image);
    } catch (const std::filesystem::filesystem_error& error) {
        errors << "render-still: cannot write " << options.output.string() << ": "
               << error.code().message() << "\n";
        return failure;
    }
    return success;
}
