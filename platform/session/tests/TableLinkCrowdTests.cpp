// A hosting table under a crowd of other processes: idle connections that come back as soon as
// they are dropped, and guessers rotating over thousands of addresses with wrong codes. Real
// partners still pair at their first try, the host's main actor keeps its frame pace, and the
// wrong codes heard stay within the host's handshake budget.

#include "platform/session/TableLink.h"

#include "PairingAdmission.h"
#include "TableLinkFixture.h"
#include "TableLinkTestSupport.h"

#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::session;
using namespace tablelinktest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t idleConnections = 200;
constexpr std::size_t rotatingAddresses = 2000;
constexpr std::size_t guessersPerProcess = 8;
constexpr int guessingProcesses = 2;
constexpr int partners = 15;
// One frame of the host's loop at 60 Hz.
constexpr auto framePeriod = std::chrono::microseconds(16'667);

// What a crowd process needs to know of the host, sent once it hosts.
struct Target {
    std::uint16_t port = 0;
    char wrongCode[TableLink::pairingCodeLength + 1] = {};
};

// A process of the crowd, forked before the test makes any thread of its own. It waits for the
// host's port, crowds it until told to stop (its stop pipe closing) and reports how many wrong
// codes were refused.
class CrowdProcess {
public:
    enum class Kind { idle, guessing };

    CrowdProcess(Kind kind, int index)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Nothing of the parent's is kept open here: the pipes of the processes forked
            // before would otherwise never see their end.
            for (int descriptor = 3; descriptor < 1024; ++descriptor) {
                if (descriptor != toChild[0] && descriptor != fromChild[1]) {
                    ::close(descriptor);
                }
            }
            ::_exit(run(kind, index, toChild[0], fromChild[1]));
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
    }

    ~CrowdProcess()
    {
        stop();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_fromChild >= 0) {
            ::close(m_fromChild);
        }
    }

    CrowdProcess(const CrowdProcess&) = delete;
    CrowdProcess& operator=(const CrowdProcess&) = delete;

    bool isRunning() const { return m_pid > 0; }

    void start(const Target& target)
    {
        [[maybe_unused]] const ssize_t written = ::write(m_toChild, &target, sizeof target);
    }

    void stop()
    {
        if (m_toChild >= 0) {
            ::close(m_toChild);
            m_toChild = -1;
        }
    }

    // Stops the process and returns its count of refused wrong codes; nothing when it did not
    // report within `limit`.
    std::optional<std::uint64_t> refusals(std::chrono::milliseconds limit)
    {
        stop();
        pollfd descriptor{.fd = m_fromChild, .events = POLLIN, .revents = 0};
        std::uint64_t count = 0;
        if (::poll(&descriptor, 1, static_cast<int>(limit.count())) <= 0 ||
            ::read(m_fromChild, &count, sizeof count) != sizeof count) {
            return std::nullopt;
        }
        return count;
    }

private:
    static int run(Kind kind, int index, int fromParent, int toParent)
    {
        Target target;
        if (::read(fromParent, &target, sizeof target) != sizeof target) {
            return 1;
        }
        std::atomic<bool> stopping = false;
        std::atomic<std::uint64_t> refused = 0;
        std::vector<std::thread> workers;
        std::unique_ptr<ReconnectingIdleConnections> idle;
        if (kind == Kind::idle) {
            std::vector<std::string> sources;
            for (std::size_t address = 0; address < idleConnections; ++address) {
                sources.push_back("127.20." + std::to_string(address / 200) + "." +
                                  std::to_string(1 + address % 200));
            }
            idle = std::make_unique<ReconnectingIdleConnections>(target.port, sources);
        } else {
            for (std::size_t worker = 0; worker < guessersPerProcess; ++worker) {
                const std::size_t first =
                    static_cast<std::size_t>(index) * guessersPerProcess + worker;
                workers.emplace_back([&, first] {
                    guess(target, first, guessersPerProcess * guessingProcesses, stopping, refused);
                });
            }
        }
        // The parent closing its end is the signal to stop.
        char byte = 0;
        while (::read(fromParent, &byte, 1) > 0) {
        }
        stopping = true;
        for (std::thread& worker : workers) {
            worker.join();
        }
        if (idle) {
            idle->stop();
        }
        const std::uint64_t count = refused;
        return ::write(toParent, &count, sizeof count) == sizeof count ? 0 : 1;
    }

    // Wrong codes from one address after the other of the rotation, each waiting for its
    // answer, as a guesser that wants to know must.
    static void guess(const Target& target, std::size_t first, std::size_t step,
                      std::atomic<bool>& stopping, std::atomic<std::uint64_t>& refused)
    {
        const auto waitFor = [&](const std::function<bool()>& condition) {
            const auto deadline = Clock::now() + 20s;
            while (!condition()) {
                if (stopping || Clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(1ms);
            }
            return true;
        };
        for (std::size_t address = first; !stopping;
             address = (address + step) % rotatingAddresses) {
            try {
                RawClient client(target.port, "127.30." + std::to_string(address / 250) + "." +
                                                  std::to_string(1 + address % 250));
                if (!waitFor([&] { return client.hasKeyShare(); })) {
                    continue;
                }
                client.sayHello(target.wrongCode);
                if (waitFor([&] { return client.hasWholeFrame(); }) &&
                    client.readFrame().first == static_cast<std::uint8_t>(FrameKind::refused)) {
                    ++refused;
                }
            } catch (const std::system_error&) {
                // Turned away or a source port taken for a moment: the next address.
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

// Ticks on the main actor at the frame rate, keeping the longest gap between two ticks.
struct FrameLoop {
    std::atomic<bool> running = true;
    std::size_t ticks = 0;
    Clock::duration longestGap{};
};

asio::awaitable<void> tickFrames(std::shared_ptr<FrameLoop> loop)
{
    auto last = Clock::now();
    while (loop->running) {
        co_await platform::sleepFor(framePeriod);
        const auto now = Clock::now();
        loop->longestGap = std::max(loop->longestGap, now - last);
        last = now;
        ++loop->ticks;
    }
}

} // namespace

TEST(TableLinkCrowd, PartnersPairAtTheFirstTryWhileOtherProcessesCrowdTheHost)
{
    // Forked before the link makes its thread.
    std::vector<std::unique_ptr<CrowdProcess>> crowd;
    crowd.push_back(std::make_unique<CrowdProcess>(CrowdProcess::Kind::idle, 0));
    for (int index = 0; index < guessingProcesses; ++index) {
        crowd.push_back(std::make_unique<CrowdProcess>(CrowdProcess::Kind::guessing, index));
    }
    for (const auto& process : crowd) {
        ASSERT_TRUE(process->isRunning());
    }

    platform::MainActor actor;
    TableLink host(actor);
    auto hostSessions = std::make_shared<SessionLog>();
    actor.spawn(collectSessions(host.sessions("com.example.table"), hostSessions));
    host.configure(HostConfiguration{});
    const std::optional<TableLinkActivation> hosted =
        runToEnd(actor, host.activate(testActivity(7)));
    ASSERT_TRUE(hosted && hosted->succeeded());
    ASSERT_TRUE(pumpUntil(actor, [&] { return host.hosting().has_value(); }));
    const TableLinkHosting hosting = *host.hosting();
    Target target{.port = hosting.port};
    const std::string wrongCode = oneOff(hosting.pairingCode);
    std::copy(wrongCode.begin(), wrongCode.end(), target.wrongCode);
    const auto crowdStarted = Clock::now();
    for (const auto& process : crowd) {
        process->start(target);
    }
    // The crowd in full swing: its idle connections have had their shares and come back.
    pump(actor, 4s);

    const auto loop = std::make_shared<FrameLoop>();
    actor.spawn(tickFrames(loop));
    const auto pairingStarted = Clock::now();
    int firstTries = 0;
    std::chrono::milliseconds slowest{0};
    for (int partner = 0; partner < partners; ++partner) {
        SCOPED_TRACE("partner " + std::to_string(partner));
        auto table = std::make_unique<TableLink>(actor);
        table->configure(JoinConfiguration{
            .address = "127.0.0.1", .port = hosting.port, .pairingCode = hosting.pairingCode});
        const auto start = Clock::now();
        const std::optional<TableLinkActivation> joined =
            runToEnd(actor, table->activate(testActivity(1)));
        slowest = std::max(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->outcome, TableLinkOutcome::activated);
        if (joined->succeeded()) {
            ++firstTries;
        }
        ASSERT_TRUE(
            pumpUntil(actor, [&] { return hostSessions->sessions.size() == partner + 1u; }));
        table.reset();
        ASSERT_TRUE(pumpUntil(actor, [&] {
            return hostSessions->sessions.back()->state() == GroupSessionState::invalidated;
        }));
    }
    loop->running = false;
    const auto pairingTime = Clock::now() - pairingStarted;

    std::uint64_t refusals = 0;
    for (const auto& process : crowd) {
        const std::optional<std::uint64_t> count = process->refusals(30s);
        ASSERT_TRUE(count.has_value()) << "a crowd process reports";
        refusals += *count;
    }
    const double crowdSeconds = std::chrono::duration<double>(Clock::now() - crowdStarted).count();
    const double expectedTicks = std::chrono::duration<double>(pairingTime) / framePeriod;
    const double wrongCodesPerSecond = static_cast<double>(refusals) / crowdSeconds;

    EXPECT_EQ(firstTries, partners);
    // The main actor only hands sessions on: its frames keep their pace, give or take a loaded
    // machine's scheduling.
    EXPECT_GE(static_cast<double>(loop->ticks), 0.5 * expectedTicks);
    EXPECT_LT(loop->longestGap, 1s);
    EXPECT_LE(wrongCodesPerSecond, static_cast<double>(handshakesPerSecond));
    EXPECT_GT(refusals, 0u) << "the guessers were heard";
    RecordProperty("firstTries", firstTries);
    RecordProperty("slowestPairingMilliseconds", static_cast<int>(slowest.count()));
    RecordProperty("frameTicks", static_cast<int>(loop->ticks));
    RecordProperty("expectedFrameTicks", static_cast<int>(expectedTicks));
    RecordProperty(
        "longestFrameGapMilliseconds",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(loop->longestGap).count()));
    RecordProperty("wrongCodesRefused", static_cast<int>(refusals));
    RecordProperty("wrongCodesPerSecondTimes100", static_cast<int>(100 * wrongCodesPerSecond));
}
