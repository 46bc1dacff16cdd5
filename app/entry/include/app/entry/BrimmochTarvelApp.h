#pragma once

// The board-game application: one window showing the engine's shell, whose host drives the
// board-game world.

#include "engine/session/VollaryUniversalSessionHost.h"
#include "engine/ui/shell/TableJoinCard.h"
#include "engine/ui/shell/VollaryUniversalAppShellView.h"

#include "platform/session/TableLink.h"
#include "platform/session/TableLinkSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct BrimmochTarvelApp {
    static constexpr std::uint64_t firstMatchSeed = 0xB5120262600;
    static constexpr std::string_view telemetrySlug = "brimmochtarvel";
    static constexpr std::string_view windowTitle = "BrimmochTarvel";
    // "--join-table <address>:<port> <pairing code>": join that table as soon as the window
    // opens. An IPv6 address is written in brackets.
    static constexpr std::string_view joinTableOption = "--join-table";

    // The join option's two values as typed (a value that is missing, or is the next option, is
    // empty) and the table they name, read as the join card reads what is typed on it, or why
    // they name none.
    struct JoinTableArguments {
        std::string address;
        std::string pairingCode;
        std::variant<platform::session::JoinConfiguration, platform::session::JoinInputError>
            target;
    };
    // None without the join option.
    static std::optional<JoinTableArguments>
    joinTableArguments(const std::vector<std::string>& arguments);
    // The line standard error gets when the join option names no table to join.
    static std::string joinTableErrorLine(const JoinTableArguments& arguments,
                                          platform::session::JoinInputError error);
    // The join card's set-up: the join the process's arguments ask for goes through the card,
    // as if typed there and Join pressed. A target that names no table is said on standard
    // error, on the card and on the table, and nothing is started: the link stays as it was
    // configured, ready to host only when the player asks for it on the card.
    static void joinFromCommandLine(TableJoinCard& card, VollaryUniversalSessionHost& host);

    // The host factory of the window: backgammon from the fixed seed, both seats human, realm 0,
    // on the game's vault. It configures the shared table link to host where its settings say,
    // once the player asks for it, and gives the cards their texts in the HUD's language.
    static std::shared_ptr<VollaryUniversalSessionHost> makeHost();
    // The window's content.
    static VollaryUniversalAppShellView body();
    // Starts what the start-up can do before the window opens, on threads of its own; main
    // calls it first.
    static void prepareStart();
    // Runs the application until it quits; the process's exit status.
    static int main();
};
