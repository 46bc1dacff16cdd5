// Discovery under a flood of made-up peers: one process sends, as fast as it can, the valid
// beacons of 16 peers of the victim's own room from each of 4, 8 and 16 loopback addresses; then
// crowds of 32, 256 and 1,024 addresses each beacon one made-up peer of the room twice a beacon
// interval, and 1,024 addresses send as much junk; honest peers of the room start one after
// another at an address of their own while each goes on. For each flood the table gives the beacons
// the flood sent a second and those the kernel dropped for a full receive queue, whether the flood
// filled the victim's browsed table and how many entries it held at the end, how soon each honest
// peer was found and linked after its start (the median and the worst, and how many rounds were
// linked within two beacon intervals), and the victim's CPU (its thread's time over the wall time)
// and resident memory over a stretch of the flood and over one after the flood ended and its peers
// were lost. Everything runs in a private network namespace of this process.
//
// usage: bench_peers [--rounds N] [--interval-ms I]
//        (N honest peers a flood, 5 unless given; beacons every I ms, 1000 unless given)

#include "DiscoveryUnderFlood.h"
#include "PrivateNetworkNamespace.h"
#include "tools/CommandLine.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::peers::testing::DiscoveryUnderFlood;
using platform::peers::testing::HonestPeerMeeting;

constexpr std::size_t peersPerAddress = 16;

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Datagrams the kernel of this namespace dropped because a socket's receive queue was full.
double fullQueueDrops()
{
    std::ifstream snmp("/proc/self/net/snmp");
    std::string line;
    bool namesRead = false;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) {
            continue;
        }
        if (!namesRead) {
            namesRead = true;
            continue;
        }
        // Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors ...
        std::istringstream fields(line.substr(5));
        double value = 0.0;
        for (int field = 0; field < 5 && fields >> value; ++field) {
        }
        return value;
    }
    return 0.0;
}

struct Stretch {
    double cpuPercent = 0.0;
    double residentMegabytes = 0.0;
    double floodPerSecond = 0.0;
    double droppedPerSecond = 0.0;
};

// Runs the victim's actor for `length` and measures what it cost.
Stretch measure(platform::MainActor& actor, DiscoveryUnderFlood& scenario, Clock::duration length)
{
    const double cpuBefore = threadCpuSeconds();
    const std::uint64_t sentBefore = scenario.floodBeaconsSent();
    const double droppedBefore = fullQueueDrops();
    const Clock::time_point start = Clock::now();
    actor.runFor(length);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (threadCpuSeconds() - cpuBefore) / wall, residentMegabytes(),
            static_cast<double>(scenario.floodBeaconsSent() - sentBefore) / wall,
            (fullQueueDrops() - droppedBefore) / wall};
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string timesOf(std::vector<Clock::duration> times, std::size_t rounds)
{
    if (times.empty()) {
        return "never";
    }
    std::sort(times.begin(), times.end());
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f / %.0f%s", milliseconds(times[times.size() / 2]),
                  milliseconds(times.back()), times.size() < rounds ? " (some never)" : "");
    return text;
}

void runFlood(const platform::peers::testing::BeaconFloodPlan& plan, int rounds,
              const platform::peers::NearbyConfiguration& network)
{
    platform::MainActor actor;
    DiscoveryUnderFlood scenario(actor, network, "tw-bench-peers", "NYC-6AVE");
    const Stretch idle = measure(actor, scenario, network.timings.beaconInterval * 2);
    const bool filled = scenario.flood(plan, std::chrono::seconds(10));
    const Stretch during = measure(actor, scenario, network.timings.beaconInterval * 2);

    std::vector<Clock::duration> found;
    std::vector<Clock::duration> linked;
    int inTime = 0;
    for (int round = 0; round < rounds; ++round) {
        const HonestPeerMeeting meeting =
            scenario.meetHonestPeer(network.timings.beaconInterval * 5);
        if (meeting.found) {
            found.push_back(*meeting.found);
        }
        if (meeting.linked) {
            linked.push_back(*meeting.linked);
            inTime += *meeting.linked <= network.timings.beaconInterval * 2 ? 1 : 0;
        }
    }
    const std::size_t browsedDuring = scenario.victim().browsedPeerCount();
    scenario.endFlood();
    actor.runFor(network.timings.peerLostAfter + network.timings.beaconInterval);
    const Stretch after = measure(actor, scenario, network.timings.beaconInterval * 2);

    std::printf(
        "%5zu %-5s | %12.0f | %12.0f | %3s, %4zu | %15s | %15s | %4d of %-3d | %5.1f %%  %6.1f | "
        "%5.1f %%  %6.1f | %6.1f\n",
        plan.addresses,
        plan.junk                   ? "junk"
        : plan.beaconsPerSecond > 0 ? "crowd"
                                    : "flood",
        during.floodPerSecond, during.droppedPerSecond, filled ? "yes" : "no", browsedDuring,
        timesOf(found, static_cast<std::size_t>(rounds)).c_str(),
        timesOf(linked, static_cast<std::size_t>(rounds)).c_str(), inTime, rounds,
        during.cpuPercent, during.residentMegabytes, after.cpuPercent, after.residentMegabytes,
        idle.residentMegabytes);
    std::fflush(stdout);
}

} // namespace

int main(int argumentCount, char** arguments)
{
    int rounds = 5;
    int intervalMilliseconds = 1000;
    commandline::CommandLine commandLine(
        "bench_peers", "Times how soon an honest nearby peer is found and linked while valid "
                       "beacons flood in from 4, 8 and 16 addresses, and while crowds of up "
                       "to 1,024 addresses beacon or send junk.");
    commandLine.wholeNumber("--rounds", rounds, "Honest peers a flood (5)", 1, 100);
    commandLine.wholeNumber("--interval-ms", intervalMilliseconds,
                            "The beacon interval in milliseconds (1000)", 20, 10000);
    if (const auto reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    if (const std::optional<std::string> reason =
            platform::peers::testing::enterPrivateNetworkNamespace()) {
        std::cerr << "bench_peers: no private network namespace: " << *reason << "\n";
        return 1;
    }
    platform::peers::NearbyConfiguration network;
    network.interfaceAddress = "127.0.0.1";
    const auto interval = std::chrono::milliseconds(intervalMilliseconds);
    network.timings.beaconInterval = interval;
    network.timings.peerLostAfter = interval * 4;

    std::printf("beacons every %d ms, %zu made-up peers an address, %d honest peers a flood; "
                "times in ms after the honest peer's start, median / worst\n",
                intervalMilliseconds, peersPerAddress, rounds);
    std::printf("addresses   | flood beac/s | queue drop/s | held, end |   found         |   "
                "linked        | "
                "in 2 beats | during: CPU  RSS MB | after: CPU  RSS MB | idle RSS\n");
    for (const std::size_t addresses : {4, 8, 16}) {
        platform::peers::testing::BeaconFloodPlan plan;
        plan.addresses = addresses;
        plan.peersPerAddress = peersPerAddress;
        runFlood(plan, rounds, network);
    }
    // A made-up peer at every address, beaconing twice an interval, or junk as often.
    for (const auto& [addresses, junk] : {std::pair{32, false}, std::pair{256, false},
                                          std::pair{1024, false}, std::pair{1024, true}}) {
        platform::peers::testing::BeaconFloodPlan plan;
        plan.addresses = static_cast<std::size_t>(addresses);
        plan.peersPerAddress = 1;
        plan.beaconsPerSecond = 2000.0 / intervalMilliseconds;
        plan.junk = junk;
        runFlood(plan, rounds, network);
    }
    return 0;
}
