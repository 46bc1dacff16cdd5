#pragma once

// The board-game application: one window showing the engine's shell, whose host drives the
// board-game world.

#include "engine/session/VollaryUniversalSessionHost.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "platform/session/TableLink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct BrimmochTarvelApp {
    static constexpr std::uint64_t firstMatchSeed = 0xB5120262600;
    static constexpr std::string_view telemetrySlug = "brimmochtarvel";
    static constexpr std::string_view windowTitle = "BrimmochTarvel";
    // "--join-table <address>:<port> <pairing code>": join that table as soon as the window
    // opens. An IPv6 address is written in brackets.
    static constexpr std::string_view joinTableOption = "--join-table";

    // What the table link does for these command-line arguments: join the table the join option
    // names, else host where the table link's settings say once the card is tapped.
    static platform::session::TableLinkConfiguration
    tableLinkConfiguration(const std::vector<std::string>& arguments);

    // The host factory of the window: backgammon from the fixed seed, both seats human, realm 0,
    // on the game's vault. It configures the shared table link for the process's arguments
    // (starting the join they ask for) and gives the card its texts in the HUD's language.
    static std::shared_ptr<VollaryUniversalSessionHost> makeHost();
    // The window's content.
    static VollaryUniversalAppShellView body();
    // Runs the application until it quits; the process's exit status.
    static int main();
};
