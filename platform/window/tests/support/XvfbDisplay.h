#pragma once

// A display for the tests that need a real window: the one in DISPLAY when it is set,
// otherwise a virtual X server (Xvfb) started for the test process and stopped with it.

#include <optional>
#include <string>
#include <sys/types.h>

class XvfbDisplay {
public:
    // Shared by the tests of one process.
    static XvfbDisplay& shared();

    // Whether DISPLAY names a display the tests can use; else why not.
    bool isAvailable() const { return m_available; }
    const std::string& whyUnavailable() const { return m_whyUnavailable; }

    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

private:
    XvfbDisplay();

    bool m_available = false;
    std::string m_whyUnavailable;
    std::optional<pid_t> m_server;
};
