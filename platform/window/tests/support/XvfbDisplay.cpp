#include "XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbDisplay& XvfbDisplay::shared()
{
    static XvfbDisplay display;
    return display;
}

XvfbDisplay::XvfbDisplay()
{
    const char* existing = std::getenv("DISPLAY");
    if (existing != nullptr && *existing != '\0') {
        m_available = true;
        return;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        m_whyUnavailable = "no pipe for the virtual display's number";
        return;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        m_whyUnavailable = "the virtual display could not be started";
        return;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        // The server goes with the test process, also when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string displayFd = std::to_string(pipeEnds[1]);
        // An X server resets itself when its last client leaves, and refuses connections while
        // it does: without -noreset a test that opens a window just after another test's window
        // closed could find no display.
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    m_server = child;
    // Xvfb writes its display number once it accepts clients; a loaded machine may take a
    // while to start it.
    constexpr int patienceMilliseconds = 60000;
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    while (poll(&readable, 1, patienceMilliseconds) > 0) {
        char character = 0;
        if (read(pipeEnds[0], &character, 1) != 1 || character == '\n') {
            break;
        }
        number.push_back(character);
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        m_whyUnavailable =
            "no display: DISPLAY is not set and Xvfb did not start (is it installed?)";
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    m_available = true;
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server) {
        kill(*m_server, SIGTERM);
        int status = 0;
        while (waitpid(*m_server, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
