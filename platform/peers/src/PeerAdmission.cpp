#include "PeerAdmission.h"

namespace platform::peers {

namespace {

// Where the kind stands in a control message: after the magic and the version.
constexpr std::size_t kindOffset = 5;

} // namespace

PeerAdmission::PeerAdmission(PeerContext& context)
    : m_context(context)
    , m_handshakeBudget(SourceBudget::timesTheRateOf(NearbyPeer::budgetPeersPerAddress,
                                                     context.timings.retryInterval))
{
}

std::optional<ControlMessage> PeerAdmission::admit(std::span<const std::uint8_t> datagram,
                                                   const asio::ip::udp::endpoint& sender,
                                                   std::chrono::steady_clock::time_point now)
{
    if (datagram.size() > kindOffset &&
        datagram[kindOffset] != static_cast<std::uint8_t>(ControlKind::sealed) &&
        !m_handshakeBudget.spend(sender.address(), now)) {
        ++m_context.statistics.droppedOverBudget;
        return std::nullopt;
    }
    std::optional<ControlMessage> message = readControl(datagram);
    if (!message || message->recipient != m_context.self.id) {
        ++m_context.statistics.droppedMalformed;
        return std::nullopt;
    }
    return message;
}

} // namespace platform::peers
