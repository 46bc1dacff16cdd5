#pragma once

// The caption of one act of the listing trailer.

#include <cstdint>
#include <optional>
#include <string>

struct TrailerActCaption {
    std::string headline;
    std::string subline;
    // The mode (a modePresets() index) whose game the caption names, which the act's picture
    // must show; none for a caption that names no one game.
    std::optional<std::int64_t> namedModeIndex;

    friend bool operator==(const TrailerActCaption&, const TrailerActCaption&) = default;
};
