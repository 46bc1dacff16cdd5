/*
 * Implements the listing-media command: it reads --out and --trailer-frames, clears the
 * temporaries that killed runs left in the output folders, and builds a GPU device, a world (mode
 * 0, the application's seed), its mesh vault and a renderer. One offscreen render function draws
 * the icon set directly and the submission pack through reportingProgress, which counts frames to
 * drive a progress line shared with the icon step. The pack's receipt goes to output as pretty
 * JSON. The exit status is success only when the receipt passes and the icon was written; a caught
 * exception becomes one message in errors and failure.
 */
#include "ListingMediaCommand.h"

#include "tools/CommandLine.h"

#include "app/BrimmochTarvelWorld.h"
#include "asset-io/listing/SubmissionPack.h"
#include "asset-io/listing/TrailerError.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/core/ProgressLine.h"
#include "platform/gpu/Device.h"
#include "platform/json/Json.h"

#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace {

// Exit statuses of a run that got past the command line; a wrong command line gets its status from
// commandline::exitStatusOf instead.
constexpr int success = 0;
constexpr int failure = 1;
// The application's own seed, so that the media show the match a player first sees.
constexpr std::uint64_t applicationSeed = 0xB5120262600;
// Used both for where the icon set is written and for where leftovers are removed, so the two
// always agree.
constexpr std::string_view assetsFolderName = "Assets.xcassets";

std::filesystem::path assetsFolder(const ListingMediaOptions& options)
{
    return options.output / assetsFolderName;
}

// Every frame the media take goes through the renderer, so counting its frames tells how far
// the run is: the icon, then the screenshots, then the trailer's frames.
OffscreenRender reportingProgress(OffscreenRender render, platform::ProgressLine& progress,
                                  std::int64_t trailerFrames)
{
    // Only the pack gets this wrapper, since the icon is drawn with the unwrapped render, so the
    // count starts at the first screenshot and frames past the table's rows are trailer frames.
    const auto screenshots =
        static_cast<std::int64_t>(VollarySubmissionMediaForge::screenshotTable.size());
    // Held by shared pointer so every copy of the returned callable advances one count; progress
    // is captured by reference and must outlive the callable, which it does inside
    // runListingMedia.
    auto rendered = std::make_shared<std::int64_t>(0);
    return [render = std::move(render), &progress, trailerFrames, rendered](std::int64_t width,
                                                                            std::int64_t height) {
        auto frame = render(width, height);
        const std::int64_t count = ++*rendered;
        // With 8 table rows, counts 1 to 8 report "screenshots n of 8", and count 9 reports
        // trailer frame 1 of trailerFrames.
        if (count <= screenshots) {
            progress.update("screenshots", count, screenshots);
        } else {
            progress.update("trailer frames", count - screenshots, trailerFrames);
        }
        return frame;
    };
}

} // namespace

// Covers the output folder itself, its screenshots and trailer folders, the asset catalogue and
// its icon-set folder, which are the places a run writes temporaries.
void removeLeftoversOfKilledRuns(const std::filesystem::path& output)
{
    namespace forge = VollarySubmissionMediaForge;
    const std::filesystem::path assets = output / assetsFolderName;
    for (const std::filesystem::path& folder :
         {output, output / forge::screenshotsFolderName, output / forge::trailerFolderName, assets,
          assets / forge::iconSetFolderName}) {
        platform::removeAbandonedTemporaries(folder);
    }
}

commandline::ReadOptions<ListingMediaOptions>
parseListingMediaArguments(std::span<const std::string_view> arguments, std::ostream& output,
                           std::ostream& errors)
{
    commandline::ReadOptions<ListingMediaOptions> read;
    std::string folder;
    // The folder is read into a string and turned into a path only after reading.
    commandline::CommandLine commandLine(
        "listing-media",
        "Renders the game's icon set (into FOLDER/Assets.xcassets), store screenshots, listing "
        "metadata and app-preview trailer into FOLDER and prints the receipt of the pack.");
    commandLine.text("--out", folder, "FOLDER", "The folder to write the media into");
    commandLine.require("--out");
    // Accepts 1 to listingMediaLongestTrailer; 0, 901 and non-numbers such as "12x" are refused
    // with one message.
    commandLine.wholeNumber("--trailer-frames", read.options.trailerFrames,
                            "Frames of the trailer (900; a shorter one fails the receipt)", 1,
                            listingMediaLongestTrailer);
    read.reading = commandLine.read(arguments, output, errors);
    // Assigned whatever the reading was; callers look at read.reading before using the options.
    read.options.output = folder;
    return read;
}

int runListingMedia(std::span<const std::string_view> arguments, std::ostream& output,
                    std::ostream& errors)
{
    const auto read = parseListingMediaArguments(arguments, output, errors);
    if (read.reading != commandline::Reading::run) {
        return commandline::exitStatusOf(read.reading);
    }
    const ListingMediaOptions& options = read.options;
    // Done before the GPU is looked for, so even a run that then fails for want of a device clears
    // what killed runs left.
    removeLeftoversOfKilledRuns(options.output);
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
    // Drawn only on the terminal itself: a caller's own stream gets the messages alone.
    platform::ProgressLine progress(errors,
                                    &errors == &std::cerr && platform::standardErrorIsTerminal());
    // The same render draws the icon and, wrapped, the pack.
    const OffscreenRender render = offscreenRenderOf(*renderer);
    try {
        progress.update("icon set", 0, 1);
        const auto icon =
            VollarySubmissionMediaForge::generateAppIconSet(*world, render, assetsFolder(options));
        progress.update("icon set", 1, 1);
        // A failed icon does not stop the run: the pack is still made and its receipt printed, but
        // the exit status becomes failure at the return below.
        if (icon == VollarySubmissionMediaForge::IconWritten::no) {
            errors << "listing-media: the icon could not be rendered or written\n";
        }
        const VollarySubmissionPackReceipt receipt =
            VollarySubmissionMediaForge::generateCompleteASCSubmissionPack(
                *world, reportingProgress(render, progress, options.trailerFrames), options.output,
                {.frameCount = options.trailerFrames});
        progress.finish();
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
    // Reached only after one of the handlers above has written its message.
    return failure;
}
