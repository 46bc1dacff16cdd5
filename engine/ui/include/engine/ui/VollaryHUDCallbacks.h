#pragma once

// Where the heads-up display sends its button presses: one closure per kind of press. Each
// does nothing until its owner sets it, so a display drawn with the defaults is inert.

#include <cstdint>
#include <functional>

struct VollaryHUDCallbacks {
    // A mode pill, with its id; the victory card's rematch, with 0.
    std::function<void(std::int64_t modeID)> onSelectMode = [](std::int64_t) {
    };
    // The primary button, with 0; an enabled option, with its id.
    std::function<void(std::int64_t actionID)> onExecuteAction = [](std::int64_t) {
    };
    std::function<void()> onToggleFlip = [] {
    };
    std::function<void()> onCycleLens = [] {
    };
    std::function<void()> onCycleCamera = [] {
    };
    std::function<void()> onToggleSimulcam = [] {
    };
    std::function<void()> onCycleRealm = [] {
    };
    std::function<void()> onOpenModeSheet = [] {
    };
    std::function<void()> onToggleMute = [] {
    };
    // The victory card's next-realm button.
    std::function<void()> onNextRealmRematch = [] {
    };
};
