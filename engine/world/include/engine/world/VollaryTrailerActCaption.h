#pragma once

// The caption of one act of the listing trailer.

#include <string>

struct VollaryTrailerActCaption {
    std::string headline;
    std::string subline;

    friend bool operator==(const VollaryTrailerActCaption&,
                           const VollaryTrailerActCaption&) = default;
};
