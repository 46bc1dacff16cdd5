#pragma once

// One seat as the HUD shows it; `isHuman` false marks the seat the computer plays.

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

struct VollaryPlayerBadge {
    std::int64_t id = 0; // seat index
    std::string name;
    std::string subtitleStat;
    glm::vec3 accentRGB{1, 1, 1}; // linear RGB in 0...1
    bool isHuman = true;

    friend bool operator==(const VollaryPlayerBadge&, const VollaryPlayerBadge&) = default;
};
