// A nearby peer that advertises and browses, as the co-op manager runs it, receiving datagrams
// of any bytes over real UDP sockets: to its own socket, where invitations, acceptances,
// refusals and sealed datagrams arrive, and to the discovery group, where beacons do. The
// target makes a network namespace of its own, with multicast on its loopback device, so that
// nothing leaves the process's sandbox; where namespaces are not allowed it says so and is
// skipped. Only the peers layer's public interface is used.
//
// Whatever arrives, the peer keeps receiving on both sockets: every datagram sent is counted as
// received, every oversized one as dropped for its size, in each run; nobody connects without a
// handshake under an identity's key, and the browsed table stays within its cap.
//
// The input: up to eight datagrams, each a byte saying where it goes (even: the peer's own
// socket, odd: the group) and its bytes as a 16-bit count and the bytes, as make-seeds.py
// writes them.

#include "FuzzInput.h"

#include "PrivateNetworkNamespace.h"

#include "platform/core/MainActor.h"
#include "platform/peers/NearbyPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::peers::NearbyPeer;

constexpr std::size_t maximumDatagrams = 8;
constexpr std::size_t largestDatagram = 2048;
constexpr auto patience = 20s;
const std::string serviceType = "tw-sootmire-v9";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "peersudp: %s\n", what);
        std::abort();
    }
}

sockaddr_in ipv4(const char* address, std::uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    inet_pton(AF_INET, address, &endpoint.sin_addr);
    return endpoint;
}

// The peer under test and the other end, a socket of the discovery group, which learns the
// peer's own socket from the first beacon the peer sends.
struct Rig {
    Rig()
        : peer(actor, "Peer under test", configuration())
        , other(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        check(peer.isOpen(), "the peer has no socket");
        const int on = 1;
        ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in group = ipv4(groupAddress, discoveryPort);
        check(::bind(other, reinterpret_cast<const sockaddr*>(&group), sizeof group) == 0,
              "the discovery port cannot be bound");
        ip_mreq membership{};
        inet_pton(AF_INET, groupAddress, &membership.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        check(::setsockopt(other, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) ==
                  0,
              "the discovery group cannot be joined");
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        ::setsockopt(other, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        check(peer.startAdvertising(serviceType, {{"room", "fuzz"}}) &&
                  peer.startBrowsing(serviceType),
              "the peer does not advertise and browse");
        check(actor.runUntil([this] { return learntPeerSocket(); }, patience),
              "the peer sent no beacon");
    }

    static platform::peers::NearbyConfiguration configuration()
    {
        platform::peers::NearbyConfiguration made;
        made.multicastGroup = groupAddress;
        made.discoveryPort = discoveryPort;
        made.interfaceAddress = "127.0.0.1";
        return made;
    }

    bool learntPeerSocket()
    {
        pollfd readable{other, POLLIN, 0};
        if (::poll(&readable, 1, 0) != 1) {
            return false;
        }
        std::uint8_t bytes[2048];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t count = ::recvfrom(other, bytes, sizeof bytes, 0,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
        if (count > 0 &&
            platform::peers::readBeacon(std::span(bytes, static_cast<std::size_t>(count)))) {
            peerSocket = sender;
            return true;
        }
        return false;
    }

    static constexpr const char* groupAddress = "239.255.86.9";
    static constexpr std::uint16_t discoveryPort = 48619;

    platform::MainActor actor;
    NearbyPeer peer;
    int other;
    sockaddr_in peerSocket{};
};

Rig* rig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const std::optional<std::string> problem =
            platform::peers::testing::enterPrivateNetworkNamespace()) {
        std::fprintf(stderr, "SKIP: peersudp needs a network namespace of its own: %s\n",
                     problem->c_str());
        // CTest's status for a skipped test.
        std::exit(77);
    }
    // Never destroyed: a goodbye at exit would go nowhere.
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    const platform::peers::NearbyPeerStatistics before = rig->peer.statistics();
    std::uint64_t sent = 0;
    std::uint64_t oversized = 0;
    const sockaddr_in group = ipv4(Rig::groupAddress, Rig::discoveryPort);
    for (std::size_t index = 0; index < maximumDatagrams && !input.isEmpty(); ++index) {
        const bool toGroup = (input.byte() & 1) != 0;
        const std::string_view datagram = input.text(largestDatagram);
        const sockaddr_in& to = toGroup ? group : rig->peerSocket;
        if (::sendto(rig->other, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) == static_cast<ssize_t>(datagram.size())) {
            ++sent;
            oversized += datagram.size() > platform::peers::maximumDatagramBytes ? 1 : 0;
        }
    }
    // The peer's own beacons arrive as well, so at least as many as were sent.
    check(rig->actor.runUntil(
              [&] {
                  const platform::peers::NearbyPeerStatistics now = rig->peer.statistics();
                  return now.datagramsReceived >= before.datagramsReceived + sent &&
                         now.droppedOversized >= before.droppedOversized + oversized;
              },
              patience),
          "the peer stopped receiving");
    check(rig->peer.statistics().droppedOversized == before.droppedOversized + oversized,
          "an oversized datagram was not dropped for its size, or another was");
    check(rig->peer.connectedPeers().empty(), "a peer connected without a handshake");
    check(rig->peer.browsedPeerCount() <= NearbyPeer::maximumBrowsedPeers,
          "the browsed table outgrew its cap");
    return 0;
}
