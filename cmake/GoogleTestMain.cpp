// The main of every test program. CTest runs a program once for each of its test suites (see
// vollary_add_tests), so two things that would otherwise belong to CTest happen here:
//  - VOLLARY_TEST_TIMEOUT (seconds) bounds each test on its own, and what runs between tests
//    or after the last one: a test still running when it runs out ends the process with a line
//    naming it, as CTest's own time-out would have;
//  - a run in which every selected test skipped itself exits with VOLLARY_SKIPPED_STATUS, the
//    status CTest is told means "skipped", so that a suite skipped whole is not counted as
//    passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Written by the listener each time it arms the alarm, read by the signal handler: the handler
// may only write bytes that already exist.
char g_timeoutMessage[512];
std::size_t g_timeoutMessageLength = 0;

extern "C" void reportTimeout(int)
{
    const ssize_t written = ::write(STDERR_FILENO, g_timeoutMessage, g_timeoutMessageLength);
    static_cast<void>(written);
    ::_exit(1);
}

// Keeps an alarm armed from the listener's start to the program's exit: each test gets the
// time-out, and so does whatever runs between tests or after the last one (a suite's tear-down,
// the next suite's set-up, the program's exit), which would otherwise be bounded only by CTest's
// time-out of the whole suite.
class PerTestTimeout : public testing::EmptyTestEventListener {
public:
    explicit PerTestTimeout(unsigned seconds)
        : m_seconds(seconds)
    {
        struct sigaction action {};
        action.sa_handler = reportTimeout;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, nullptr);
        arm("the test program's set-up");
    }

    void OnTestStart(const testing::TestInfo& test) override { arm(nameOf(test)); }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        arm("what ran after " + nameOf(test));
    }

private:
    static std::string nameOf(const testing::TestInfo& test)
    {
        return std::string(test.test_suite_name()) + "." + test.name();
    }

    void arm(const std::string& what) const
    {
        // The handler reads the message, so no alarm may be pending while it changes.
        ::alarm(0);
        const std::string message =
            "\n" + what + " ran longer than its time-out of " + std::to_string(m_seconds) + " s\n";
        g_timeoutMessageLength = std::min(message.size(), sizeof g_timeoutMessage);
        std::memcpy(g_timeoutMessage, message.data(), g_timeoutMessageLength);
        ::alarm(m_seconds);
    }

    unsigned m_seconds;
};

// The number an environment variable holds, or 0 when it is unset or holds no number.
unsigned numberSetting(const char* name)
{
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' ? static_cast<unsigned>(seconds) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const unsigned seconds = numberSetting("VOLLARY_TEST_TIMEOUT"); seconds > 0) {
        testing::UnitTest::GetInstance()->listeners().Append(new PerTestTimeout(seconds));
    }
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    const bool everyTestSkipped =
        run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count();
    const unsigned skippedStatus = numberSetting("VOLLARY_SKIPPED_STATUS");
    if (status == 0 && everyTestSkipped && skippedStatus > 0) {
        return static_cast<int>(skippedStatus);
    }
    return status;
}
