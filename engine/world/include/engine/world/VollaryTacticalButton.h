#pragma once

// One option of the current phase that the user can pick; choosing it runs the action `id`.

#include <cstdint>
#include <string>

struct VollaryTacticalButton {
    std::int64_t id = 0; // the action ID handed to executeAction
    std::string title;
    std::string costOrHint;
    bool isEnabled = true;      // false shows the button but makes it inert
    bool isHighlighted = false; // the recommended or special option

    friend bool operator==(const VollaryTacticalButton&, const VollaryTacticalButton&) = default;
};
