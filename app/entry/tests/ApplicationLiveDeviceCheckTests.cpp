// The application started with "--live-device-qa" under Xvfb, as an automated run starts it:
// at the check's own size and with no thread limit in its environment, its standard output
// holds the summary line and nothing else within a stated time, and both reports land in the
// documents folder of the user the test makes up. While the check runs the window still quits
// when asked.

#include "app/BrimmochTarvelWorld.h"
#include "app/entry/BrimmochTarvelApp.h"
#include "asset-io/qa/TeskLiveDeviceRealismQABridgeV1340.h"
#include "asset-io/qa/LiveDeviceCheck.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"
#include "platform/window/Window.h"

#include "TemporaryFolder.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Start-up, the check's delay, 24 software-rendered frames at 2266 × 1488 and the text
// recognition of the audited frame, on a two-core machine running the whole suite side by
// side. It took 246 s on a six-core machine at a load of 40 (the burst 170 s, the audit 56 s).
constexpr auto liveCheckPatience = 420s;
// A quit request is answered within a few frames of a loaded software renderer and the part
// of a page the text recogniser cannot leave (its layout analysis), not after the audit: 19 s
// on six cores at a load of 50, where quitting without the check took 4 s.
constexpr auto quitPatience = 60s;

// The application as a child process whose standard output comes to this test.
class LiveDeviceCheckProcess {
public:
    // With `size` none, at the check's own size.
    LiveDeviceCheckProcess(const std::filesystem::path& home, std::optional<std::string> size)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
            ::unsetenv("XDG_DOCUMENTS_DIR");
            if (size) {
                ::setenv(LiveDeviceCheckSize::environmentVariable, size->c_str(), 1);
            } else {
                ::unsetenv(LiveDeviceCheckSize::environmentVariable);
            }
            // The application bounds its own threads; nothing here may do it for it.
            ::unsetenv("OMP_THREAD_LIMIT");
            ::unsetenv("OMP_NUM_THREADS");
            ::execl(BRIMMOCH_TARVEL_EXECUTABLE, BRIMMOCH_TARVEL_EXECUTABLE,
                    std::string(LiveDeviceCheck::requestArgument).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        m_output = output[0];
    }

    ~LiveDeviceCheckProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }

    LiveDeviceCheckProcess(const LiveDeviceCheckProcess&) = delete;
    LiveDeviceCheckProcess& operator=(const LiveDeviceCheckProcess&) = delete;

    bool isRunning() const { return m_pid > 0 && m_output >= 0; }

    // Reads standard output until it holds a whole line starting with `prefix`, the process
    // ends or `limit` passes; that line without its line break, or nothing.
    std::optional<std::string> waitForLine(std::string_view prefix, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (std::size_t start = 0, end = 0;
                 (end = m_printed.find('\n', start)) != std::string::npos; start = end + 1) {
                const std::string line = m_printed.substr(start, end - start);
                if (line.starts_with(prefix)) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(left)) {
                return std::nullopt;
            }
        }
    }

    // Asks the application to quit and reads what it still prints; its exit status, or
    // nothing when it had to be killed or ended by a signal.
    std::optional<int> quit(std::chrono::seconds limit)
    {
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (readSome(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()))) {
        }
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            ::usleep(20'000);
        }
        m_status = status;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    // Everything the process printed so far.
    const std::string& printed() const { return m_printed; }

private:
    // False at the end of the output or when nothing came in time.
    bool readSome(std::chrono::milliseconds limit)
    {
        if (limit.count() <= 0) {
            return false;
        }
        pollfd descriptor{.fd = m_output, .events = POLLIN, .revents = 0};
        if (::poll(&descriptor, 1, static_cast<int>(limit.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t count = ::read(m_output, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        m_printed.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::optional<int> m_status;
    std::string m_printed;
};

} // namespace

namespace {

// A home folder of the test's own, on a machine that can show the application's window.
class ApplicationLiveDeviceCheck : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbDisplay::shared().isAvailable()) {
            GTEST_SKIP() << XvfbDisplay::shared().whyUnavailable();
        }
        // The same check the application makes: a window on this display with a GPU.
        std::string whyUnavailable;
        if (platform::window::Window::make("probe", 16, 16, &whyUnavailable) == nullptr) {
            GTEST_SKIP() << whyUnavailable;
        }
        std::filesystem::create_directories(m_home);
    }

    std::filesystem::path reportFolder() const
    {
        return m_home / "Documents" / "TallowickRealismQA";
    }

    const TemporaryFolder m_folder;
    const std::filesystem::path m_home = m_folder.path() / "home";
};

} // namespace

TEST_F(ApplicationLiveDeviceCheck, PrintsItsSummaryAndWritesBothReportsAtItsOwnSize)
{
    const std::filesystem::path& home = m_home;
    const auto startedAt = std::chrono::steady_clock::now();
    LiveDeviceCheckProcess application(home, std::nullopt);
    ASSERT_TRUE(application.isRunning());

    const std::string prefix = LiveDeviceCheck::summaryPrefix;
    const std::optional<std::string> summary = application.waitForLine(prefix, liveCheckPatience);
    ASSERT_TRUE(summary.has_value()) << "no summary line within " << liveCheckPatience.count()
                                     << " s; printed: \"" << application.printed() << "\"";
    const double secondsToSummary =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    EXPECT_EQ(application.quit(quitPatience), 0);
    EXPECT_EQ(application.printed(), *summary + "\n") << "the summary is the only output";
    std::cerr << *summary << "\n"
              << "summary after " << secondsToSummary << " s\n";
    RecordProperty("secondsToSummary", std::to_string(secondsToSummary));

    namespace Bridge = TeskLiveDeviceRealismQABridgeV1340;
    const std::filesystem::path reports = reportFolder();
    const std::optional<platform::image::RGBA8Image> frame =
        platform::image::readPNG(reports / Bridge::frameFilename);
    ASSERT_TRUE(frame.has_value()) << "the frame PNG decodes";
    const LiveDeviceCheckSize size;
    EXPECT_EQ(frame->width, static_cast<std::uint32_t>(size.width));
    EXPECT_EQ(frame->height, static_cast<std::uint32_t>(size.height));

    const std::vector<std::uint8_t> bytes = platform::readFile(reports / Bridge::reportFilename);
    const TeskLiveDeviceRealismScorecardV1340 card =
        scorecardFromJSON(platform::json::decode(std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(prefix + card.summaryLine, *summary);
    EXPECT_EQ(card.photorealReport.width, size.width);
    EXPECT_EQ(card.photorealReport.height, size.height);
    EXPECT_GT(card.telemetry.measuredFPS, 0);
    EXPECT_EQ(card.telemetry.gameTitle, BrimmochTarvelWorld(0, BrimmochTarvelApp::firstMatchSeed)
                                            .gameDisplayTitle()
                                            .at(VollaryLanguage::english));
    RecordProperty("summary", *summary);
}

// Quitting while the audit reads the frame's text ends the application at once; the check
// it abandoned prints nothing and writes no verdict. A small frame keeps the burst before the
// audit short; the audit runs the same way at every size.
TEST_F(ApplicationLiveDeviceCheck, QuitsWhenAskedWhileItsAuditRuns)
{
    const std::filesystem::path& home = m_home;
    LiveDeviceCheckProcess application(home, "480x320");
    ASSERT_TRUE(application.isRunning());

    // The scorecard stores the frame before it audits it.
    namespace Bridge = TeskLiveDeviceRealismQABridgeV1340;
    const std::filesystem::path frame = reportFolder() / Bridge::frameFilename;
    const auto deadline = std::chrono::steady_clock::now() + liveCheckPatience;
    while (!std::filesystem::exists(frame) && std::chrono::steady_clock::now() < deadline) {
        application.waitForLine(LiveDeviceCheck::summaryPrefix, 1s);
    }
    ASSERT_TRUE(std::filesystem::exists(frame)) << "the audit never started";

    const auto askedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(application.quit(quitPatience), 0);
    const double secondsToQuit =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - askedAt).count();
    std::cerr << "quit " << secondsToQuit << " s after it was asked\n";
    RecordProperty("secondsToQuit", std::to_string(secondsToQuit));
    if (application.printed().empty()) {
        EXPECT_FALSE(std::filesystem::exists(reportFolder() / Bridge::reportFilename))
            << "an abandoned audit writes no verdict";
    }
}
