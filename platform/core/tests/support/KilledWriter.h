#pragma once

// A writer run in a child process of its own, to be killed with SIGKILL at a moment the test
// picks: the child reports through a pipe when it starts its work, so that the test can wait
// for that with a time-out and then let a random delay pass before the kill. A child that
// finishes first ends with status 0, or 1 when its work threw.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

class KilledWriter {
public:
    enum class End { finished, failed, killed };

    explicit KilledWriter(const std::function<void()>& work)
    {
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::system_category(), "pipe2");
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(started[0]);
            runChild(work, started[1]);
        }
        ::close(started[1]);
        m_started = started[0];
        if (m_pid < 0) {
            throw std::system_error(errno, std::system_category(), "fork");
        }
    }
    KilledWriter(const KilledWriter&) = delete;
    KilledWriter& operator=(const KilledWriter&) = delete;
    ~KilledWriter()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
        ::close(m_started);
    }

    // Whether the child began its work within the limit.
    bool waitUntilStarted(std::chrono::milliseconds limit)
    {
        pollfd readable{m_started, POLLIN, 0};
        char report = 0;
        if (::poll(&readable, 1, static_cast<int>(limit.count())) != 1 ||
            ::read(m_started, &report, 1) != 1) {
            return false;
        }
        m_startedAt = std::chrono::steady_clock::now();
        return true;
    }

    // Kills the child `delay` after it was seen to start, unless it ends before (its end of the
    // pipe closes as it exits), and tells how it ended.
    End killAfter(std::chrono::microseconds delay)
    {
        const auto due = m_startedAt + delay;
        while (!hasClosed(due - std::chrono::steady_clock::now())) {
            if (std::chrono::steady_clock::now() >= due) {
                break;
            }
        }
        m_ranFor = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - m_startedAt);
        // An ended child, not yet reaped, ignores the signal.
        ::kill(m_pid, SIGKILL);
        return endOf(reap());
    }

    // How long the child worked after it was seen to start until its end was seen, by its exit
    // or its kill; set by killAfter.
    std::chrono::microseconds ranFor() const { return m_ranFor; }

    // Lets the child end by itself, for at most `limit` (then it is killed), and tells how it
    // ended: its end of the pipe closes as it exits.
    End waitForEnd(std::chrono::milliseconds limit)
    {
        pollfd closed{m_started, POLLIN, 0};
        char report = 0;
        while (::poll(&closed, 1, static_cast<int>(limit.count())) == 1 &&
               ::read(m_started, &report, 1) == 1) {
        }
        ::kill(m_pid, SIGKILL);
        return endOf(reap());
    }

private:
    // Whether the child's end of the pipe closed within `limit`; false also when a signal
    // interrupted the wait.
    bool hasClosed(std::chrono::nanoseconds limit) const
    {
        const auto wait = std::max(limit, std::chrono::nanoseconds(0));
        const timespec timeout{
            static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(wait).count()),
            static_cast<long>(wait.count() % 1'000'000'000)};
        pollfd closed{m_started, POLLIN, 0};
        char report = 0;
        return ::ppoll(&closed, 1, &timeout, nullptr) == 1 && ::read(m_started, &report, 1) == 0;
    }

    [[noreturn]] static void runChild(const std::function<void()>& work, int started)
    {
        const char report = 1;
        if (::write(started, &report, 1) != 1) {
            ::_exit(2);
        }
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }

    static End endOf(int status)
    {
        if (WIFSIGNALED(status)) {
            return End::killed;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? End::finished : End::failed;
    }

    int reap()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

    pid_t m_pid = -1;
    int m_started = -1;
    std::chrono::steady_clock::time_point m_startedAt = std::chrono::steady_clock::now();
    std::chrono::microseconds m_ranFor{0};
};

// Random kill delays spread over a run and a half, where a run takes what the machine delivers
// at the time: the estimate starts from one whole run and follows every run that ends by itself
// and every run still working when killed later than the estimate, so that most kills fall
// inside a run and some after it however the machine's load changes during a test.
class KillDelays {
public:
    KillDelays(std::chrono::microseconds wholeRun, unsigned seed)
        : m_run(wholeRun)
        , m_random(seed)
    {
    }

    std::chrono::microseconds next()
    {
        std::uniform_int_distribution<std::int64_t> delays(0, m_run.count() * 3 / 2);
        return std::chrono::microseconds(delays(m_random));
    }

    // Learns from how the writer last killed ended.
    void learn(KilledWriter::End end, const KilledWriter& writer)
    {
        if (end == KilledWriter::End::finished) {
            m_run = writer.ranFor();
        } else if (end == KilledWriter::End::killed) {
            m_run = std::max(m_run, writer.ranFor());
        }
    }

private:
    std::chrono::microseconds m_run;
    std::mt19937 m_random;
};

// How long the work takes from its start to its end in a child of its own, as the killed
// writers run it; zero when it does not finish within the limit.
inline std::chrono::microseconds
timeOfAWholeRun(const std::function<void()>& work,
                std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    KilledWriter writer(work);
    if (!writer.waitUntilStarted(limit)) {
        return {};
    }
    const auto started = std::chrono::steady_clock::now();
    if (writer.waitForEnd(limit) != KilledWriter::End::finished) {
        return {};
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 started);
}
