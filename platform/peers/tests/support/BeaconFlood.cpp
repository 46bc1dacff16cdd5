/*
 * Builds every beacon and message header in the parent, then forks a child that opens one loopback
 * socket per source address. The child sends each source's beacons as one sendmmsg batch, round
 * after round, either flat out or paced to absolute deadlines. A counter in an anonymous shared
 * mapping lets the parent read how many datagrams the child has sent. The destructor kills and
 * reaps the child and unmaps the counter; isSending reaps a child that has exited on its own.
 */
#include "BeaconFlood.h"

#include "platform/peers/PeerId.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <new>
#include <optional>
#include <random>
#include <vector>

namespace platform::peers::testing {

namespace {

// Everything the sending process needs, made before it starts: after the fork it only makes
// system calls, so that it never touches a lock another thread of the parent may have held.
struct SendingPlan {
    // One encoded datagram per made-up peer. The peers of source i sit at indices
    // i·peersPerAddress up to (i+1)·peersPerAddress in beacons, pieces and messages alike.
    std::vector<std::vector<std::uint8_t>> beacons;
    std::vector<iovec> pieces;
    std::vector<mmsghdr> messages;
    std::vector<in_addr> sources;
    sockaddr_in group{};
    std::size_t peersPerAddress = 0;
    // Between the starts of two rounds of every source's beacons; zero for no pause.
    std::chrono::nanoseconds round{0};
};

// Sizes the socket array in sendForever; plans with more addresses are refused.
constexpr std::size_t maximumSources = 4096;

std::optional<SendingPlan> sendingPlan(const BeaconFloodPlan& plan)
{
    SendingPlan sending;
    sending.group.sin_family = AF_INET;
    sending.group.sin_port = htons(plan.discoveryPort);
    if (inet_pton(AF_INET, plan.multicastGroup.c_str(), &sending.group.sin_addr) != 1 ||
        plan.addresses == 0 || plan.addresses > maximumSources || plan.peersPerAddress == 0 ||
        plan.beaconsPerSecond < 0.0) {
        return std::nullopt;
    }
    // The seed depends only on the plan's counts, so a given plan draws the same keys each run; 4
    // addresses of 16 peers seed 4,016.
    std::mt19937_64 random(plan.addresses * 1000 + plan.peersPerAddress);
    const std::size_t count = plan.addresses * plan.peersPerAddress;
    for (std::size_t index = 0; index < count; ++index) {
        // Any 32 bytes serve as a public key: the id drawn from it is what a browser checks.
        PublicKey key{};
        for (std::uint8_t& byte : key) {
            byte = static_cast<std::uint8_t>(random());
        }
        const Beacon beacon{peerIdOfKey(key), key, plan.serviceType,
                            "Fake " + std::to_string(index), plan.discoveryInfo};
        // Junk keeps one datagram per peer but sends only the first six key bytes.
        sending.beacons.push_back(plan.junk
                                      ? std::vector<std::uint8_t>{key.begin(), key.begin() + 6}
                                      : writeBeacon(beacon));
        // writeBeacon returns an empty vector for a field out of its limits, such as a 16-byte
        // service type, and the whole plan is then refused.
        if (sending.beacons.back().empty()) {
            return std::nullopt;
        }
    }
    // messages point into pieces and pieces into beacons, so none of these vectors may grow after
    // this loop.
    sending.pieces.resize(count);
    sending.messages.resize(count);
    for (std::size_t index = 0; index < count; ++index) {
        sending.pieces[index] = {sending.beacons[index].data(), sending.beacons[index].size()};
        mmsghdr& message = sending.messages[index];
        // The destination is pointed at once the plan stands where it is used: the group is a
        // member of the plan itself, which moves when it is returned.
        message.msg_hdr.msg_namelen = sizeof(sending.group);
        message.msg_hdr.msg_iov = &sending.pieces[index];
        message.msg_hdr.msg_iovlen = 1;
    }
    for (std::size_t index = 0; index < plan.addresses; ++index) {
        in_addr source{};
        source.s_addr = htonl(0x7F010001u + static_cast<std::uint32_t>(index));
        sending.sources.push_back(source);
    }
    sending.peersPerAddress = plan.peersPerAddress;
    if (plan.beaconsPerSecond > 0.0) {
        // For example, 20 beacons a second gives a round of 50,000,000 ns.
        sending.round =
            std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / plan.beaconsPerSecond));
    }
    return sending;
}

int openSource(const in_addr& source)
{
    const int socketHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) {
        return -1;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr = source;
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char hops = 1;
    // Binding to the source makes it each datagram's sender. The multicast interface keeps the
    // group traffic on loopback, with a TTL of one hop. Any failure closes the socket and returns
    // −1.
    if (bind(socketHandle, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 ||
        setsockopt(socketHandle, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof(loopback)) != 0 ||
        setsockopt(socketHandle, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof(hops)) != 0) {
        close(socketHandle);
        return -1;
    }
    return socketHandle;
}

[[noreturn]] void sendForever(SendingPlan& plan, std::atomic<std::uint64_t>* sent)
{
    // The child is killed when its parent dies, so a crashed test leaves no sender running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (mmsghdr& message : plan.messages) {
        // Set here, once the plan sits at its final address in the child, as the comment in
        // sendingPlan requires.
        message.msg_hdr.msg_name = &plan.group;
    }
    // A socket a source: as many descriptors as the system lets this process have.
    rlimit files{};
    // Up to 4,096 sockets may exceed the soft descriptor limit, so the soft limit is raised to the
    // hard one. A failure surfaces as a failed openSource below.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::array<int, maximumSources> sockets{};
    for (std::size_t index = 0; index < plan.sources.size(); ++index) {
        sockets[index] = openSource(plan.sources[index]);
        if (sockets[index] < 0) {
            // _exit skips exit handlers and stdio buffers copied from the parent; the parent sees
            // this through isSending.
            _exit(1);
        }
    }
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        if (plan.round.count() > 0) {
            // Each deadline advances from the previous one, not from now, so time spent sending
            // does not slow the pace. Carry example: tv_nsec 0.9e9 plus a 0.2e9 round gives at =
            // 1.1e9, which adds one second and leaves 1e8 ns.
            const std::int64_t at = next.tv_nsec + plan.round.count();
            next.tv_sec += static_cast<time_t>(at / 1000000000);
            next.tv_nsec = static_cast<long>(at % 1000000000);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        for (std::size_t index = 0; index < plan.sources.size(); ++index) {
            mmsghdr* batch = plan.messages.data() + index * plan.peersPerAddress;
            // sendmmsg may send fewer than the batch; only a positive count is added, and a
            // failure just moves on to the next source.
            const int count =
                sendmmsg(sockets[index], batch, static_cast<unsigned>(plan.peersPerAddress), 0);
            if (count > 0) {
                sent->fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
            }
        }
    }
}

} // namespace

std::unique_ptr<BeaconFlood> BeaconFlood::start(const BeaconFloodPlan& plan)
{
    std::optional<SendingPlan> sending = sendingPlan(plan);
    if (!sending) {
        return nullptr;
    }
    // MAP_SHARED survives the fork as one page both processes see, so the child's increments reach
    // the parent; the atomic is built in it by placement new.
    void* shared = mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        return nullptr;
    }
    auto* sent = new (shared) std::atomic<std::uint64_t>(0);
    const pid_t process = fork();
    if (process < 0) {
        munmap(shared, sizeof(std::atomic<std::uint64_t>));
        return nullptr;
    }
    if (process == 0) {
        // The child never returns from here.
        sendForever(*sending, sent);
    }
    return std::unique_ptr<BeaconFlood>(new BeaconFlood(process, sent));
}

BeaconFlood::BeaconFlood(pid_t process, std::atomic<std::uint64_t>* sentCounter)
    : m_process(process)
    , m_sent(sentCounter)
{
}

BeaconFlood::~BeaconFlood()
{
    // SIGKILL, then waitpid to reap the child. m_process is −1 once isSending has reaped it, so no
    // other process is signalled.
    if (m_process > 0) {
        kill(m_process, SIGKILL);
        int status = 0;
        waitpid(m_process, &status, 0);
    }
    if (m_sent) {
        munmap(m_sent, sizeof(std::atomic<std::uint64_t>));
    }
}

std::uint64_t BeaconFlood::sent() const
{
    // Relaxed order suffices for a count read on its own.
    return m_sent ? m_sent->load(std::memory_order_relaxed) : 0;
}

bool BeaconFlood::isSending()
{
    int status = 0;
    // WNOHANG returns at once. A reaped child clears m_process so the destructor neither kills nor
    // waits on it.
    if (m_process > 0 && waitpid(m_process, &status, WNOHANG) == m_process) {
        m_process = -1;
    }
    return m_process > 0;
}

} // namespace platform::peers::testing
