#pragma once

// The twpak command line over the archive library:
//     twpak pack ARCHIVE FILE...
//     twpak list ARCHIVE
//     twpak extract ARCHIVE DIR [NAME...]
// Returns the exit status: 0 on success or after --help (whose usage goes to output), 1 when the
// work failed, 2 for a wrong command line.

#include <ostream>
#include <span>
#include <string_view>

int runTwpak(std::span<const std::string_view> arguments, std::ostream& output,
             std::ostream& errors);
