#include "ListingMediaCommand.h"

#include "tools/CommandLine.h"

#include "app/BrimmochTarvelWorld.h"
#include "asset-io/listing/SubmissionPack.h"
#include "asset-io/listing/TrailerError.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/gpu/Device.h"
#include "platform/json/Json.h"

#include <string>
#include <system_error>

namespace {

constexpr int success = 0;
constexpr int failure = 1;
constexpr int usageError = 2;
// The application's own seed, so that the media show the match a player first sees.
constexpr std::uint64_t applicationSeed = 0xB5120262600;

void printUsage(std::ostream& errors)
{
    errors << "usage: listing-media --out FOLDER [--trailer-frames 1-" << listingMediaLongestTrailer
           << "]\n"
              "Renders the game's icon set (into FOLDER/Assets.xcassets), store screenshots,\n"
              "listing metadata and app-preview trailer (900 frames unless given) into FOLDER\n"
              "and prints the receipt of the pack.\n";
}

} // namespace

std::optional<ListingMediaOptions>
parseListingMediaArguments(std::span<const std::string_view> arguments, std::ostream& errors)
{
    ListingMediaOptions options;
    std::string output;
    commandline::CommandLine commandLine("listing-media");
    commandLine.text("--out", output);
    commandLine.wholeNumber("--trailer-frames", options.trailerFrames, 1,
                            listingMediaLongestTrailer);
    if (!commandLine.parse(arguments, errors) || !commandLine.isGiven("--out", errors)) {
        printUsage(errors);
        return std::nullopt;
    }
    options.output = output;
    return options;
}

int runListingMedia(std::span<const std::string_view> arguments, std::ostream& output,
                    std::ostream& errors)
{
    const auto options = parseListingMediaArguments(arguments, errors);
    if (!options) {
        return usageError;
    }
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        errors << "listing-media: no GPU device: " << whyUnavailable << "\n";
        return failure;
    }
    auto world = std::make_shared<BrimmochTarvelWorld>(0, applicationSeed);
    auto vault = std::make_shared<VollaryMeshVault>(device, BrimmochTarvelWorld::vaultSpec());
    auto renderer = VollaryMetal4Renderer::make(device, world, vault);
    if (renderer == nullptr) {
        errors << "listing-media: the renderer could not be created\n";
        return failure;
    }
    const OffscreenRender render = offscreenRenderOf(*renderer);
    try {
        const auto icon = VollarySubmissionMediaForge::generateAppIconSet(
            *world, render, options->output / "Assets.xcassets");
        if (icon == VollarySubmissionMediaForge::IconWritten::no) {
            errors << "listing-media: the icon could not be rendered or written\n";
        }
        const VollarySubmissionPackReceipt receipt =
            VollarySubmissionMediaForge::generateCompleteASCSubmissionPack(
                *world, render, options->output, {.frameCount = options->trailerFrames});
        output << platform::json::encodePretty(receipt.toJSON()) << "\n";
        return receipt.passed && icon == VollarySubmissionMediaForge::IconWritten::yes ? success
                                                                                       : failure;
    } catch (const std::filesystem::filesystem_error& error) {
        errors << "listing-media: cannot write " << error.path1().string() << ": "
               << error.code().message() << "\n";
    } catch (const TrailerError& error) {
        errors << "listing-media: the trailer could not be written: " << error.what() << "\n";
    } catch (const std::exception& error) {
        errors << "listing-media: " << error.what() << "\n";
    }
    return failure;
}
