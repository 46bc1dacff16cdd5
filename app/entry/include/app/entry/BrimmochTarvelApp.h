#pragma once

// The board-game application: one window showing the engine's shell, whose host drives the
// board-game world.

#include "engine/session/VollaryUniversalSessionHost.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include <cstdint>
#include <memory>
#include <string_view>

struct BrimmochTarvelApp {
    static constexpr std::uint64_t firstMatchSeed = 0xB5120262600;
    static constexpr std::string_view telemetrySlug = "brimmochtarvel";
    static constexpr std::string_view windowTitle = "BrimmochTarvel";

    // The host factory of the window: backgammon from the fixed seed, both seats human, realm 0,
    // on the game's vault.
    static std::shared_ptr<VollaryUniversalSessionHost> makeHost();
    // The window's content.
    static VollaryUniversalAppShellView body();
    // Runs the application until it quits; the process's exit status.
    static int main();
};
