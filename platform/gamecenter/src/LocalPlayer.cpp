/*
 * Builds the local player from the account the process runs as: the user name becomes both ID and
 * alias, and the first comma-separated field of the comment becomes the display name.
 */
#include "platform/gamecenter/LocalPlayer.h"

#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace platform::gamecenter {

LocalPlayer LocalPlayer::fromOperatingSystemAccount()
{
    const long suggestedSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it sets no limit, and a fixed size is used then.
    std::vector<char> buffer(suggestedSize > 0 ? static_cast<std::size_t>(suggestedSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name || found->pw_name[0] == '\0') {
        return {};
    }

    LocalPlayer player;
    player.isAuthenticated = true;
    player.gamePlayerID = found->pw_name;
    player.alias = found->pw_name;
    // The full name is the first comma-separated field of the comment.
    const std::string_view comment = found->pw_gecos ? found->pw_gecos : "";
    // find gives npos when there is no comma, so the whole comment is kept; "Sam Example,Room 4"
    // gives "Sam Example".
    const std::string_view fullName = comment.substr(0, comment.find(','));
    player.displayName = fullName.empty() ? player.alias : std::string(fullName);
    return player;
}

} // namespace platform::gamecenter
