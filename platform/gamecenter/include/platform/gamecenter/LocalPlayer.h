#pragma once

// The player of this machine: the operating-system account the process runs as. It counts as
// signed in whenever the account has a name.

#include <string>

namespace platform::gamecenter {

struct LocalPlayer {
    bool isAuthenticated = false;
    // The account's login name, which identifies the player's scores.
    std::string gamePlayerID;
    std::string alias;
    // The account's full name, else the login name.
    std::string displayName;

    // Not authenticated when the account cannot be looked up.
    static LocalPlayer fromOperatingSystemAccount();

    bool operator==(const LocalPlayer&) const = default;
};

} // namespace platform::gamecenter
