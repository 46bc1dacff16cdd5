#include "PrivateNetworkNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace platform::peers::testing {

namespace {

bool writeFile(const char* path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    // Closing flushes the text first, so a write the kernel refuses shows up in fail() here rather
    // than being lost.
    return !file.fail();
}

std::string failure(const std::string& step)
{
    // Must run right after the failing call, before anything else can overwrite errno.
    return step + ": " + std::strerror(errno);
}

sockaddr ipv4Address(const char* text)
{
    sockaddr address{};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
    ipv4->sin_family = AF_INET;
    inet_pton(AF_INET, text, &ipv4->sin_addr);
    return address;
}

// Sets and clears flags of the loopback device with one control socket.
std::optional<std::string> changeLoopbackFlags(int control, short set, short clear)
{
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(control, SIOCGIFFLAGS, &request) != 0) {
        return failure("reading the loopback flags");
    }
    // Flags are set first and then cleared, so takeLoopbackDown's clear of IFF_UP removes it while
    // every other flag keeps its value.
    request.ifr_flags = static_cast<short>((request.ifr_flags | set) & ~clear);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0) {
        return failure("changing the loopback flags");
    }
    return std::nullopt;
}

std::optional<std::string> configureLoopback()
{
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return failure("socket");
    }
    std::optional<std::string> problem = changeLoopbackFlags(control, IFF_UP | IFF_MULTICAST, 0);
    if (!problem) {
        rtentry route{};
        route.rt_dst = ipv4Address("224.0.0.0");
        route.rt_genmask = ipv4Address("240.0.0.0");
        route.rt_flags = RTF_UP;
        char device[] = "lo";
        route.rt_dev = device;
        // EEXIST counts as success, so calling this again while the route is still in place is not
        // a failure.
        if (ioctl(control, SIOCADDRT, &route) != 0 && errno != EEXIST) {
            problem = failure("routing multicast to loopback");
        }
    }
    close(control);
    return problem;
}

std::optional<std::string> enter()
{
    // The ids are read before unshare, because the maps written below must name the caller's ids
    // outside the namespace.
    const uid_t user = getuid();
    const gid_t group = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return failure("unshare of a user and network namespace");
    }
    // An unprivileged process may write gid_map only after setgroups is denied; each map sends id
    // 0 inside to the caller's id, for a range of one id.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) {
        return failure("mapping the user into the namespace");
    }
    return configureLoopback();
}

} // namespace

std::optional<std::string> enterPrivateNetworkNamespace()
{
    // The static runs enter() once, so later calls never unshare again and return the first
    // outcome, whether it was success or a failure.
    static const std::optional<std::string> outcome = enter();
    return outcome;
}

std::optional<std::string> takeLoopbackDown()
{
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return failure("socket");
    }
    std::optional<std::string> problem = changeLoopbackFlags(control, 0, IFF_UP);
    close(control);
    return problem;
}

std::optional<std::string> bringLoopbackBackUp()
{
    return configureLoopback();
}

} // namespace platform::peers::testing
