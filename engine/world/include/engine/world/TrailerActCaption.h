#pragma once

// The caption of one act of the listing trailer.

#include <string>

struct TrailerActCaption {
    std::string headline;
    std::string subline;

    friend bool operator==(const TrailerActCaption&, const TrailerActCaption&) = default;
};
