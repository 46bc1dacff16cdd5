#pragma once

// Floods the discovery group with valid beacons of made-up peers, as fast as one process can
// send them or at a set pace: a child process of its own sends, from each of several loopback
// source addresses, the beacons of several peers whose ids are drawn from made-up keys, so that
// every beacon passes the checks an honest one passes, or junk of the same count. Nothing
// answers a probe. Only inside a private network namespace.

#include "platform/peers/NearbyWire.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::peers::testing {

struct BeaconFloodPlan {
    // The sources are 127.1.0.1, 127.1.0.2 and so on, one socket each, at most 4,096.
    std::size_t addresses = 4;
    std::size_t peersPerAddress = 16;
    // How many times a second each made-up peer beacons; 0 for as fast as the process can.
    double beaconsPerSecond = 0.0;
    // Six bytes that read as nothing in place of each beacon.
    bool junk = false;
    std::string serviceType;
    DiscoveryInfo discoveryInfo;
    std::string multicastGroup = "239.255.86.9";
    std::uint16_t discoveryPort = 48619;
};

class BeaconFlood {
public:
    // Starts the sending process; nothing when it cannot be started.
    static std::unique_ptr<BeaconFlood> start(const BeaconFloodPlan& plan);

    BeaconFlood(const BeaconFlood&) = delete;
    BeaconFlood& operator=(const BeaconFlood&) = delete;
    // Ends the sending process and waits for it.
    ~BeaconFlood();

    // How many beacons the process has handed to the network so far.
    std::uint64_t sent() const;
    // False once the process has ended by itself, which it only does when its sockets fail.
    bool isSending();

private:
    BeaconFlood(pid_t process, std::atomic<std::uint64_t>* sentCounter);

    pid_t m_process;
    // In memory shared with the sending process.
    std::atomic<std::uint64_t>* m_sent;
};

} // namespace platform::peers::testing
