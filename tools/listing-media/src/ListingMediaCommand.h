#pragma once

// The listing-media command line: the game's app-listing media into one folder.
//     listing-media --out FOLDER [--trailer-frames N]
// Renders the game (mode 0, the application's seed) offscreen from its own mesh vault and
// writes the icon set into FOLDER/Assets.xcassets and the listing pack (metadata, screenshots,
// trailer) into FOLDER, then prints the pack's receipt as JSON. A shorter trailer is for trying
// the road quickly; the store's trailer has 900 frames. Returns the exit status: 0 when the
// receipt passes or after --help (whose usage goes to output), 1 when it does not or something
// failed, 2 for a wrong command line. Messages go to errors.

#include "tools/CommandLine.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

struct ListingMediaOptions {
    std::filesystem::path output;
    std::int64_t trailerFrames = 900;
};

inline constexpr std::int64_t listingMediaLongestTrailer = 900;

// The options, or the usage in output for --help, or one line in errors saying why the
// command line is wrong.
commandline::ReadOptions<ListingMediaOptions>
parseListingMediaArguments(std::span<const std::string_view> arguments, std::ostream& output,
                           std::ostream& errors);

// Runs removeLeftoversOfKilledRuns on the output folder before anything else.
int runListingMedia(std::span<const std::string_view> arguments, std::ostream& output,
                    std::ostream& errors);

// Removes, from the folders a run writes in under `output`, the temporaries that killed runs
// left there (the trailer's above all, a movie's worth of disk), never one a live run holds.
void removeLeftoversOfKilledRuns(const std::filesystem::path& output);
