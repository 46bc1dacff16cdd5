#include "RenderStillCommand.h"

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/gpu/Device.h"
#include "platform/image/PNGCodec.h"

#include "VollaryTestWorld.h"

#include <charconv>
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

std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t lowest,
                                             std::int64_t highest)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

// The game world in its mode, with its camera on the mode's shot so that one frame shows it.
std::shared_ptr<VollaryWorldProtocol> makeWorld(const RenderStillOptions& options)
{
    if (options.world == RenderStillWorld::test) {
        return std::make_shared<VollaryTestWorld>();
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
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view name = arguments[index];
        if (name != "--width" && name != "--height" && name != "--out" && name != "--world" &&
            name != "--mode") {
            errors << "render-still: unknown argument " << name << "\n";
            printUsage(errors);
            return std::nullopt;
        }
        if (index + 1 >= arguments.size()) {
            errors << "render-still: " << name << " needs a value\n";
            printUsage(errors);
            return std::nullopt;
        }
        const std::string_view value = arguments[++index];
        if (name == "--out") {
            options.output = std::filesystem::path(std::string(value));
            continue;
        }
        if (name == "--world") {
            if (value != "game" && value != "test") {
                errors << "render-still: --world takes game or test, not " << value << "\n";
                return std::nullopt;
            }
            options.world = value == "game" ? RenderStillWorld::game : RenderStillWorld::test;
            continue;
        }
        if (name == "--mode") {
            const auto mode = parseWholeNumber(value, 0, renderStillModeCount - 1);
            if (!mode) {
                errors << "render-still: --mode takes 0 to " << renderStillModeCount - 1 << ", not "
                       << value << "\n";
                return std::nullopt;
            }
            options.modeIndex = *mode;
            continue;
        }
        const auto side = parseWholeNumber(value, 1, renderStillLargestSide);
        if (!side) {
            errors << "render-still: " << name << " takes a whole number from 1 to "
                   << renderStillLargestSide << ", not " << value << "\n";
            return std::nullopt;
        }
        (name == "--width" ? options.width : options.height) = *side;
    }
    if (options.output.empty()) {
        errors << "render-still: --out is missing\n";
        printUsage(errors);
        return std::nullopt;
    }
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
