#pragma once

// The progress of a long run on a terminal: one line, redrawn in place, saying what is being
// made, how far it is and about how long is left ("trailer frames: 120/900 (13 %), about 4:05
// left"). Nothing is written when the stream is not a terminal, so logs and pipes stay clean.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Draws on `terminal` only when `shown`; `now` stands in for the steady clock in tests.
    ProgressLine(std::ostream& terminal, bool shown, Clock now = std::chrono::steady_clock::now);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Ends the line, so that what is written next starts on one of its own.
    ~ProgressLine();

    // `done` of `total` steps of `what`. The time left is reckoned from the pace since the
    // first step of this `what`. Redrawn at most ten times a second, and always on the last
    // step.
    void update(std::string_view what, std::int64_t done, std::int64_t total);
    void finish();

private:
    std::ostream& m_terminal;
    bool m_shown;
    Clock m_now;
    std::string m_what;
    std::chrono::steady_clock::time_point m_started{};
    std::chrono::steady_clock::time_point m_drawn{};
    bool m_isDrawn = false;
};

} // namespace platform
