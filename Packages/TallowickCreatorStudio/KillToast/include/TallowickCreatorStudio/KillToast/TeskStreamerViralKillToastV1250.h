#pragma once

// The kill toast: a capsule with a short callout after a kill and, once the moment has been
// saved as a clip, a "CLIP READY" tag. It keeps no state; the host view inserts and removes it
// and animates that change with the toast's own transition.

#include "TallowickCreatorStudio/KillToast/KillToastLayout.h"

#include <optional>
#include <string>

struct TeskStreamerViralKillToastV1250 {
    std::optional<std::string> callout;
    // Changes the symbol and the accent colour and adds the tag.
    bool clipBookmarked = false;

    TeskStreamerViralKillToastV1250(std::optional<std::string> callout, bool clipBookmarked);

    // Nothing at all, taking no space, without a callout of at least one character.
    std::optional<KillToastLayout> body() const;
};
