/*
 * Draws a single progress line that overwrites itself on a terminal stream, redrawing at most
 * every 100 ms unless the label changes or the work is complete. The time left is estimated from
 * the time since the label was first seen.
 */
#include "platform/core/ProgressLine.h"

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::chrono::milliseconds redrawInterval{100};

std::string minutesAndSeconds(std::chrono::seconds duration)
{
    const auto seconds = duration.count();
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

} // namespace

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(std::ostream& terminal, bool shown, Clock now)
    : m_terminal(terminal)
    , m_shown(shown)
    , m_now(std::move(now))
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::update(std::string_view what, std::int64_t done, std::int64_t total)
{
    // A total of zero or less would divide by zero in the percentage.
    if (!m_shown || total <= 0) {
        return;
    }
    const auto now = m_now();
    // A new label restarts the clock the estimate is measured from.
    if (what != m_what) {
        m_what = what;
        m_started = now;
    } else if (m_isDrawn && done < total && now - m_drawn < redrawInterval) {
        return;
    }
    std::string line = fmt::format("{}: {}/{} ({} %)", m_what, done, total, done * 100 / total);
    if (done > 0 && done < total) {
        const auto elapsed = now - m_started;
        // Elapsed time scaled by work left over work done: 30 s for 25 of 100 gives 30 × 75 / 25 =
        // 90 s, shown as "1:30".
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(elapsed * (total - done) / done);
        line += fmt::format(", about {} left", minutesAndSeconds(left));
    }
    // Back to the start of the line, and the rest of the line cleared after the text.
    fmt::print(m_terminal, "\r{}\x1b[K", line);
    m_terminal.flush();
    m_drawn = now;
    m_isDrawn = true;
}

void ProgressLine::finish()
{
    // The line ends only if one was drawn; clearing the label makes the next update start timing
    // anew.
    if (m_isDrawn) {
        m_terminal << '\n';
        m_terminal.flush();
        m_isDrawn = false;
    }
    m_what.clear();
}

} // namespace platform
