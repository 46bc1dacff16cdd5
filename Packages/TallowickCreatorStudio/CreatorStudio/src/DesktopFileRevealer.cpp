/*
 * Shows a saved file in the desktop's file manager. reveal builds a percent-encoded file URI on
 * the caller's thread, then queues a job on m_runs. That job asks the freedesktop FileManager1
 * service over D-Bus to show the item, and if that command fails it opens the containing folder
 * with xdg-open. Both commands go through runQuietly, which spawns them without a shell and waits
 * for them to exit.
 */
#include "TallowickCreatorStudio/CreatorStudio/DesktopFileRevealer.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawnp so each child inherits this process's environment.
extern char** environ;

namespace {

// Runs a program found on PATH, without a shell and with its output discarded; true when it
// ran and succeeded.
bool runQuietly(std::vector<std::string> arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0]; argv points into arguments, which outlives the call.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other wait failure counts as not
    // succeeded.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // A child killed by a signal or exiting non-zero counts as failure, and that failure is what
    // triggers the xdg-open fallback.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool isUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
           byte == '~' || byte == '/';
}

} // namespace

DesktopFileRevealer::~DesktopFileRevealer() = default;

std::string DesktopFileRevealer::fileURI(const std::filesystem::path& file)
{
    constexpr std::array<char, 16> hexDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string uri = "file://";
    for (const char character : std::filesystem::absolute(file).string()) {
        const auto byte = static_cast<unsigned char>(character);
        if (isUnreserved(byte)) {
            uri += character;
        } else {
            uri += '%';
            uri += hexDigits[byte >> 4];
            uri += hexDigits[byte & 0x0F];
        }
    }
    return uri;
}

void DesktopFileRevealer::reveal(const std::filesystem::path& file)
{
    const std::string uri = fileURI(file);
    const std::string folder = std::filesystem::absolute(file).parent_path().string();
    m_runs.post([uri, folder] {
        // --print-reply makes dbus-send wait up to 3000 ms for the reply, so a missing service or
        // an error reply shows as a non-zero exit. The final empty string is the startup id.
        const bool shown = runQuietly(
            {"dbus-send", "--session", "--print-reply", "--reply-timeout=3000",
             "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"});
        if (!shown) {
            runQuietly({"xdg-open", folder});
        }
    });
}
