// A hosting table under a crowd, each in a process of its own: the host (its frame loop ticking
// on the main actor at 60 Hz), the crowd and a real partner that pairs, leaves and pairs again.
// One run per crowd:
//   silent   one process connecting from 2,000 rotating addresses, each its own /24, as fast as
//            it can, sending nothing;
//   held     wrong-code hellos held open from 8 /24s;
//   guessers 250 guessers that wait for each answer, over 2,000 /24s;
//   mixed    200 idle connections that come back as soon as they are dropped, and 16 guessers
//            rotating over 2,000 addresses in 8 /24s;
//   typo     the guessers' crowd, and the partner types a wrong code before each pairing;
//   neighbours 100 guessers that wait for each answer from 250 addresses of the partner's own
//            /24, more than its share of places, so that the host hears them as fast as it
//            hears anyone;
//   cpace    250 guessers over 2,000 /24s that carry out the key exchange with a wrong code and
//            hang up at once, as fast as the host hands out key shares;
//   nat      (only when named) 100 guessers that wait for each answer, all from the partner's
//            own address, as strangers behind one carrier-grade NAT would be.
// Each row: how many of the partner's pairings succeeded at their first try with the right code
// within the limit, the slowest, the frame loop's worst gap and its ticks against the ticks due,
// and the wrong codes the host heard per second.
//
// The other roles (--host, --partner, --crowd) are this program started by itself.

#include "platform/core/MainActor.h"
#include "platform/session/TableLink.h"

#include "TableLinkTestSupport.h"

#include "tools/CommandLine.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int partnerPairings = 15;
constexpr auto pairingLimit = 5s;
constexpr auto framePeriod = std::chrono::microseconds(16'667);
constexpr const char* activityIdentifier = "com.example.crowd";
// The most wrong codes a host may hear in a second, from all addresses together, and how many
// more it may hear at once after a quiet spell: over a window of T seconds it hears at most
// wrongCodeLimit * T + wrongCodeBurst.
constexpr double wrongCodeLimit = 100;
constexpr double wrongCodeBurst = 20;
// The least time frames and wrong codes are counted over, and in a quick run.
constexpr auto measuredAtLeast = 10s;
constexpr auto quickMeasuredAtLeast = 3s;

double millisecondsOf(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

platform::session::GroupActivityDescriptor crowdActivity()
{
    return {.activityIdentifier = activityIdentifier,
            .metadata = {.title = "Crowd",
                         .subtitle = "A table under a crowd",
                         .type = platform::session::ActivityType::playTogether},
            .encodedActivity = platform::json::Value::object()};
}

// Lines on a descriptor, read with a time-out.
class LineReader {
public:
    explicit LineReader(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    std::optional<std::string> next(Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::max(
                std::chrono::milliseconds(0),
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            pollfd descriptor{.fd = m_descriptor, .events = POLLIN, .revents = 0};
            if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
                if (Clock::now() >= deadline) {
                    return std::nullopt;
                }
                continue;
            }
            char bytes[512];
            const ssize_t count = ::read(m_descriptor, bytes, sizeof bytes);
            if (count <= 0) {
                m_isClosed = true;
                return std::nullopt;
            }
            m_buffer.append(bytes, static_cast<std::size_t>(count));
        }
    }

    // True once the other end has closed and every line has been read.
    bool isClosed() const { return m_isClosed; }

private:
    int m_descriptor;
    std::string m_buffer;
    bool m_isClosed = false;
};

void writeLine(int descriptor, const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(descriptor, text.data(), text.size());
}

// This program again, in another role, talking over its standard input and output.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            std::vector<char*> argv;
            std::string self = "/proc/self/exe";
            argv.push_back(self.data());
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
        m_reader.emplace(m_output);
    }

    ~Child()
    {
        closeInput();
        if (m_pid > 0) {
            // A child that does not end when its input closes is ended.
            for (int wait = 0; wait < 200 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++wait) {
                std::this_thread::sleep_for(10ms);
            }
            if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool isRunning() const { return m_pid > 0; }
    void send(const std::string& line) { writeLine(m_input, line); }
    std::optional<std::string> receive(Clock::duration timeout) { return m_reader->next(timeout); }

    // The next line that starts with `word`, others skipped.
    std::optional<std::string> receiveStartingWith(const std::string& word, Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            std::optional<std::string> line = receive(deadline - Clock::now());
            if (!line) {
                return std::nullopt;
            }
            if (line->rfind(word, 0) == 0) {
                return line;
            }
        }
        return std::nullopt;
    }

    void closeInput()
    {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::optional<LineReader> m_reader;
};

// Host role.

struct FrameStatistics {
    Clock::time_point since = Clock::now();
    std::size_t ticks = 0;
    Clock::duration longestGap{};
    bool running = true;
};

asio::awaitable<void> tickFrames(std::shared_ptr<FrameStatistics> frames)
{
    auto last = Clock::now();
    while (frames->running) {
        co_await platform::sleepFor(framePeriod);
        const auto now = Clock::now();
        frames->longestGap = std::max(frames->longestGap, now - last);
        last = now;
        ++frames->ticks;
    }
}

using SessionList = std::vector<std::shared_ptr<platform::session::GroupSession>>;

asio::awaitable<void> collectSessions(
    platform::session::AsyncStream<std::shared_ptr<platform::session::GroupSession>> sessions,
    std::shared_ptr<SessionList> list)
{
    while (std::optional<std::shared_ptr<platform::session::GroupSession>> session =
               co_await sessions.next()) {
        list->push_back(*session);
    }
}

// Hosts on loopback and says "hosting PORT CODE"; then "session" and "ended" for each partner.
// "measure" starts the frame and wrong-code counts afresh; "stop" reports them as
// "frames TICKS DUE LONGEST_GAP_MS WRONG_CODES_PER_SECOND" and ends.
int runHost()
{
    platform::MainActor actor;
    platform::session::TableLink host(actor);
    auto sessions = std::make_shared<SessionList>();
    actor.spawn(collectSessions(host.sessions(activityIdentifier), sessions));
    std::size_t sessionsSaid = 0;
    std::size_t endsSaid = 0;
    host.configure(platform::session::HostConfiguration{});
    const std::optional<platform::session::TableLinkActivation> hosted =
        tablelinktest::runToEnd(actor, host.activate(crowdActivity()));
    if (!hosted || !hosted->succeeded() ||
        !tablelinktest::pumpUntil(actor, [&] { return host.hosting().has_value(); })) {
        return 1;
    }
    writeLine(STDOUT_FILENO, "hosting " + std::to_string(host.hosting()->port) + " " +
                                 host.hosting()->pairingCode);
    auto frames = std::make_shared<FrameStatistics>();
    actor.spawn(tickFrames(frames));
    std::uint64_t wrongCodesBefore = host.wrongCodesHeard();
    ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    LineReader commands(STDIN_FILENO);
    for (;;) {
        actor.runFor(2ms);
        for (; sessionsSaid < sessions->size(); ++sessionsSaid) {
            writeLine(STDOUT_FILENO, "session");
        }
        for (; endsSaid < sessions->size() &&
               (*sessions)[endsSaid]->state() == platform::session::GroupSessionState::invalidated;
             ++endsSaid) {
            writeLine(STDOUT_FILENO, "ended");
        }
        const std::optional<std::string> command = commands.next(0ms);
        if (commands.isClosed()) {
            return 1;
        }
        if (!command) {
            continue;
        }
        if (*command == "measure") {
            frames->since = Clock::now();
            frames->ticks = 0;
            frames->longestGap = {};
            wrongCodesBefore = host.wrongCodesHeard();
        } else if (*command == "stop") {
            const auto elapsed = Clock::now() - frames->since;
            const double seconds = std::chrono::duration<double>(elapsed).count();
            const double due = seconds / std::chrono::duration<double>(framePeriod).count();
            std::ostringstream report;
            report << "frames " << frames->ticks << " " << static_cast<std::size_t>(due) << " "
                   << millisecondsOf(frames->longestGap) << " "
                   << host.wrongCodesHeard() - wrongCodesBefore << " " << seconds;
            writeLine(STDOUT_FILENO, report.str());
            frames->running = false;
            return 0;
        }
    }
}

// Partner role: each "pair" joins the host and answers "joined OUTCOME MILLISECONDS", staying
// paired until "leave"; "pair typo" tries a wrong code first and answers for the right one.
int runPartner(std::uint16_t port, const std::string& code)
{
    platform::MainActor actor;
    LineReader commands(STDIN_FILENO);
    std::unique_ptr<platform::session::TableLink> table;
    const auto configure = [&](const std::string& typed) {
        table->configure(platform::session::JoinConfiguration{
            .address = "127.0.0.1", .port = port, .pairingCode = typed});
    };
    while (const std::optional<std::string> command = commands.next(600s)) {
        if (command->starts_with("pair")) {
            table = std::make_unique<platform::session::TableLink>(actor);
            if (*command == "pair typo") {
                std::string typo = code;
                typo.back() = typo.back() == 'Z' ? 'Y' : 'Z';
                configure(typo);
                tablelinktest::runToEnd(actor, table->activate(crowdActivity()));
            }
            configure(code);
            const auto start = Clock::now();
            const std::optional<platform::session::TableLinkActivation> joined =
                tablelinktest::runToEnd(actor, table->activate(crowdActivity()));
            const double took = millisecondsOf(Clock::now() - start);
            const int outcome = joined ? static_cast<int>(joined->outcome) : -1;
            writeLine(STDOUT_FILENO, "joined " + std::to_string(outcome) + " " +
                                         std::to_string(static_cast<long>(took)));
        } else if (*command == "leave") {
            table.reset();
            writeLine(STDOUT_FILENO, "left");
        }
    }
    return 0;
}

// Crowd role.

struct CrowdShape {
    std::string name;
    std::size_t silentAddresses = 0;
    std::size_t heldGroups = 0;
    std::size_t guessers = 0;
    std::size_t guessAddresses = 0;
    // How many addresses share a /24 among the guessers'.
    std::size_t guessAddressesPerGroup = 1;
    // The guessers' addresses in the partner's /24, 127.0.0.0/24, instead of their own.
    bool guessFromPartnersGroup = false;
    // The guessers all at the partner's own address, as behind one carrier-grade NAT.
    bool guessFromPartnersAddress = false;
    tablelinktest::WrongCodeGuessers::Answer guessAnswer =
        tablelinktest::WrongCodeGuessers::Answer::awaited;
    std::size_t idleConnections = 0;
    bool partnerMistypesFirst = false;
};

const std::vector<std::string> crowdNames = {"silent", "held",       "guessers", "mixed",
                                             "typo",   "neighbours", "cpace"};
// Crowds run only when named: the host cannot tell strangers at the partner's own address from
// the partner, so this one shows what they do rather than a mark the host meets.
const std::vector<std::string> namedOnlyCrowdNames = {"nat"};

CrowdShape shapeNamed(const std::string& name)
{
    if (name == "silent") {
        return {.name = name, .silentAddresses = 2000};
    }
    if (name == "held") {
        return {.name = name, .heldGroups = 8};
    }
    if (name == "guessers") {
        return {.name = name, .guessers = 250, .guessAddresses = 2000};
    }
    if (name == "typo") {
        return {
            .name = name, .guessers = 250, .guessAddresses = 2000, .partnerMistypesFirst = true};
    }
    if (name == "neighbours") {
        return {.name = name,
                .guessers = 100,
                .guessAddresses = 250,
                .guessAddressesPerGroup = 250,
                .guessFromPartnersGroup = true};
    }
    if (name == "nat") {
        return {
            .name = name, .guessers = 100, .guessAddresses = 100, .guessFromPartnersAddress = true};
    }
    if (name == "cpace") {
        return {.name = name,
                .guessers = 250,
                .guessAddresses = 2000,
                .guessAnswer = tablelinktest::WrongCodeGuessers::Answer::notAwaited};
    }
    return {.name = "mixed",
            .guessers = 16,
            .guessAddresses = 2000,
            .guessAddressesPerGroup = 250,
            .idleConnections = 200};
}

// Addresses of the crowd, well away from 127.0.0.0/24, where the partner is: the index's /24
// and host number.
std::string crowdAddress(unsigned firstOctet, std::size_t group, std::size_t host)
{
    return "127." + std::to_string(firstOctet + group / 256) + "." + std::to_string(group % 256) +
           "." + std::to_string(1 + host);
}

sockaddr_in socketAddress(const std::string& address, std::uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
    return socketAddress;
}

// Connects from each address in turn as fast as the thread can, says nothing, and keeps the
// newest connections open until `kept` are open.
void floodSilently(std::uint16_t port, std::size_t addresses, std::size_t kept,
                   const std::atomic<bool>& stopping, std::atomic<std::uint64_t>& made)
{
    const sockaddr_in host = socketAddress("127.0.0.1", port);
    std::deque<int> open;
    const linger reset{.l_onoff = 1, .l_linger = 0};
    for (std::size_t index = 0; !stopping; index = (index + 1) % addresses) {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        const sockaddr_in source = socketAddress(crowdAddress(100, index, 0), 0);
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(descriptor, reinterpret_cast<const sockaddr*>(&host), sizeof host) != 0) {
            ::close(descriptor);
            continue;
        }
        ++made;
        open.push_back(descriptor);
        if (open.size() > kept) {
            ::close(open.front());
            open.pop_front();
        }
    }
    for (const int descriptor : open) {
        ::close(descriptor);
    }
}

// Looks every few milliseconds: hundreds of crowd threads looking every millisecond would take
// a small machine's cores from the host and the partner, which is not the crowd measured here.
bool waitUntil(const std::function<bool()>& condition, Clock::duration limit,
               const std::atomic<bool>& stopping)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (stopping || Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Wrong-code hellos from the groups in turn, each held open; the oldest let go once `kept` are
// held.
void holdWrongCodes(std::uint16_t port, const std::string& wrongCode, std::size_t groups,
                    std::size_t first, std::size_t step, std::size_t kept,
                    const std::atomic<bool>& stopping, std::atomic<std::uint64_t>& made)
{
    std::deque<std::unique_ptr<tablelinktest::RawClient>> held;
    for (std::size_t index = first; !stopping; index += step) {
        try {
            auto client = std::make_unique<tablelinktest::RawClient>(
                port, crowdAddress(40, index % groups, (index / groups) % 250));
            // A refusal before any key share is a frame too.
            waitUntil([&] { return client->hasKeyShare() || client->hasWholeFrame(); }, 3s,
                      stopping);
            if (!client->hasKeyShare()) {
                continue;
            }
            client->sayHello(wrongCode);
            ++made;
            held.push_back(std::move(client));
            if (held.size() > kept) {
                held.pop_front();
            }
        } catch (const std::system_error&) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

// The guessers' source addresses: their own /24s well away from the partner's, or, for the
// neighbours, the rest of the partner's /24.
std::vector<std::string> guessSources(const CrowdShape& shape)
{
    std::vector<std::string> sources;
    for (std::size_t index = 0; index < shape.guessAddresses; ++index) {
        if (shape.guessFromPartnersAddress) {
            sources.emplace_back("127.0.0.1");
            continue;
        }
        sources.push_back(shape.guessFromPartnersGroup
                              ? "127.0.0." + std::to_string(2 + index)
                              : crowdAddress(60, index / shape.guessAddressesPerGroup,
                                             index % shape.guessAddressesPerGroup));
    }
    return sources;
}

// Crowds the host until its standard input closes, then says "crowd CONNECTIONS_OR_HELLOS".
int runCrowd(const CrowdShape& shape, std::uint16_t port, const std::string& wrongCode)
{
    // A crowd holds as many sockets as it likes.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    std::atomic<bool> stopping = false;
    std::atomic<std::uint64_t> made = 0;
    std::vector<std::thread> workers;
    std::unique_ptr<tablelinktest::ReconnectingIdleConnections> idle;
    if (shape.silentAddresses > 0) {
        workers.emplace_back(
            [&] { floodSilently(port, shape.silentAddresses, 2000, stopping, made); });
    }
    constexpr std::size_t holders = 64;
    for (std::size_t worker = 0; shape.heldGroups > 0 && worker < holders; ++worker) {
        workers.emplace_back([&, worker] {
            holdWrongCodes(port, wrongCode, shape.heldGroups, worker, holders, 64, stopping, made);
        });
    }
    std::unique_ptr<tablelinktest::WrongCodeGuessers> guessers;
    if (shape.guessers > 0) {
        guessers = std::make_unique<tablelinktest::WrongCodeGuessers>(
            port, wrongCode, guessSources(shape), shape.guessers, shape.guessAnswer);
    }
    if (shape.idleConnections > 0) {
        std::vector<std::string> sources;
        for (std::size_t index = 0; index < shape.idleConnections; ++index) {
            sources.push_back(crowdAddress(20, 0, index));
        }
        idle = std::make_unique<tablelinktest::ReconnectingIdleConnections>(port, sources);
    }
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    stopping = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (idle) {
        idle->stop();
    }
    if (guessers) {
        guessers->stop();
        made += guessers->guessesMade();
    }
    writeLine(STDOUT_FILENO, "crowd " + std::to_string(made.load()));
    return 0;
}

// Driver.

struct RunResult {
    std::string crowd;
    int firstTries = 0;
    double slowestMilliseconds = 0;
    std::size_t ticks = 0;
    std::size_t ticksDue = 0;
    double longestGapMilliseconds = 0;
    std::uint64_t wrongCodes = 0;
    double measuredSeconds = 0;
    std::uint64_t crowdCount = 0;
    std::string failure;

    bool metMarks() const
    {
        return failure.empty() && firstTries == partnerPairings &&
               slowestMilliseconds <= millisecondsOf(pairingLimit) &&
               static_cast<double>(ticks) >= 0.5 * static_cast<double>(ticksDue) &&
               longestGapMilliseconds < 1000 &&
               static_cast<double>(wrongCodes) <= wrongCodeLimit * measuredSeconds + wrongCodeBurst;
    }
    double wrongCodesPerSecond() const
    {
        return measuredSeconds > 0 ? static_cast<double>(wrongCodes) / measuredSeconds : 0;
    }
};

RunResult runCrowdTrial(const CrowdShape& shape, Clock::duration warmUp, Clock::duration window)
{
    RunResult result{.crowd = shape.name};
    Child host({"--host"});
    const std::optional<std::string> hosting = host.receiveStartingWith("hosting", 30s);
    if (!hosting) {
        result.failure = "the host did not start";
        return result;
    }
    std::istringstream words(*hosting);
    std::string word;
    std::string port;
    std::string code;
    words >> word >> port >> code;
    std::string wrongCode = code;
    wrongCode.back() = wrongCode.back() == 'Z' ? 'Y' : 'Z';

    Child crowd({"--crowd", shape.name, port, wrongCode});
    Child partner({"--partner", port, code});
    std::this_thread::sleep_for(warmUp);
    host.send("measure");
    const auto measuredSince = Clock::now();
    for (int pairing = 0; pairing < partnerPairings && result.failure.empty(); ++pairing) {
        partner.send(shape.partnerMistypesFirst ? "pair typo" : "pair");
        const std::optional<std::string> joined = partner.receiveStartingWith("joined", 60s);
        int outcome = -1;
        long took = 0;
        if (joined) {
            std::istringstream reply(*joined);
            reply >> word >> outcome >> took;
        }
        result.slowestMilliseconds = std::max(result.slowestMilliseconds, double(took));
        std::fprintf(stderr, "%s: pairing %d ended with outcome %d after %ld ms\n",
                     shape.name.c_str(), pairing, outcome, took);
        if (outcome == static_cast<int>(platform::session::TableLinkOutcome::activated)) {
            ++result.firstTries;
        }
        const bool hostPaired =
            outcome == static_cast<int>(platform::session::TableLinkOutcome::activated) &&
            host.receiveStartingWith("session", 30s).has_value();
        partner.send("leave");
        partner.receiveStartingWith("left", 30s);
        if (hostPaired && !host.receiveStartingWith("ended", 30s)) {
            result.failure = "the host never saw the partner leave";
        }
    }
    // However soon the partner is done, the crowd's rate and the frames are counted over a
    // window long enough to mean something.
    std::this_thread::sleep_until(measuredSince + window);
    host.send("stop");
    if (const std::optional<std::string> frames = host.receiveStartingWith("frames", 30s)) {
        std::istringstream report(*frames);
        report >> word >> result.ticks >> result.ticksDue >> result.longestGapMilliseconds >>
            result.wrongCodes >> result.measuredSeconds;
    } else if (result.failure.empty()) {
        result.failure = "the host did not report";
    }
    crowd.closeInput();
    if (const std::optional<std::string> counted = crowd.receiveStartingWith("crowd", 60s)) {
        std::istringstream report(*counted);
        report >> word >> result.crowdCount;
    }
    return result;
}

int runDriver(bool quick, bool check, std::vector<std::string> crowds)
{
    if (crowds.empty()) {
        crowds = crowdNames;
    }
    const Clock::duration warmUp = quick ? 2s : 5s;
    std::printf("%-10s %11s %12s %14s %12s %13s %12s\n", "crowd", "first tries", "slowest ms",
                "frames/due", "worst gap ms", "wrong codes/s", "crowd made");
    bool allMet = true;
    for (const std::string& name : crowds) {
        const RunResult result =
            runCrowdTrial(shapeNamed(name), warmUp, quick ? quickMeasuredAtLeast : measuredAtLeast);
        const std::string frames =
            std::to_string(result.ticks) + "/" + std::to_string(result.ticksDue);
        std::printf("%-10s %8d/%-2d %12.0f %14s %12.1f %13.1f %12llu %s\n", result.crowd.c_str(),
                    result.firstTries, partnerPairings, result.slowestMilliseconds, frames.c_str(),
                    result.longestGapMilliseconds, result.wrongCodesPerSecond(),
                    static_cast<unsigned long long>(result.crowdCount), result.failure.c_str());
        std::fflush(stdout);
        allMet = allMet && result.metMarks();
    }
    return check && !allMet ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "--host") {
        return runHost();
    }
    if (arguments.size() == 3 && arguments[0] == "--partner") {
        return runPartner(static_cast<std::uint16_t>(std::stoi(arguments[1])), arguments[2]);
    }
    if (arguments.size() == 4 && arguments[0] == "--crowd") {
        return runCrowd(shapeNamed(arguments[1]),
                        static_cast<std::uint16_t>(std::stoi(arguments[2])), arguments[3]);
    }
    bool quick = false;
    bool check = false;
    std::vector<std::string> crowds;
    commandline::CommandLine commandLine(
        "bench_tablelink_crowd", "Times a real partner's pairings with a hosting table under "
                                 "crowds, each in a process of its own.");
    commandLine.flag("--quick", quick,
                     "Gives each crowd less time to gather before the partner comes");
    commandLine.flag("--check", check, "Exits with 1 unless every run met its marks");
    commandLine.operands("CROWD", crowds,
                         "The crowds to run: silent, held, guessers, mixed, typo, neighbours or "
                         "cpace (all of them), or nat",
                         0);
    if (const auto reading = commandLine.read(argc, argv, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    for (const std::string& crowd : crowds) {
        if (std::ranges::find(crowdNames, crowd) == crowdNames.end() &&
            std::ranges::find(namedOnlyCrowdNames, crowd) == namedOnlyCrowdNames.end()) {
            std::cerr << "bench_tablelink_crowd: no crowd is named " << crowd
                      << " (see bench_tablelink_crowd --help)\n";
            return 2;
        }
    }
    return runDriver(quick, check, crowds);
}
