#pragma once

// One selectable game mode, as a world lists it for the mode pill and the mode sheet.

#include <cstdint>
#include <string>

struct VollaryModePreset {
    std::int64_t id = 0; // the mode index handed to configureMode
    std::string pillShortTitle;
    std::string fullTitle;
    std::string subtitle;

    friend bool operator==(const VollaryModePreset&, const VollaryModePreset&) = default;
};
