#include "PeerAdmission.h"

namespace platform::peers {

namespace {

// Where the kind stands in a control message: after the magic and the version.
constexpr std::size_t kindOffset = 5;

} // namespace

PeerAdmission::PeerAdmission(PeerContext& context)
    : m_context(context)
    , m_handshakeBudget(SourceBudget::timesTheRateOf(
          NearbyPeer::budgetPeersPerAddress, context.timings.retryInterval, context.secretWord(2)))
{
}

std::optional<ControlMessage> PeerAdmission::admit(std::span<const std::uint8_t> datagram,
                                                   const asio::ip::udp::endpoint& sender,
                                                   std::chrono::steady_clock::time_point now)
{
    // A handshake from an address that has spent its budget is not worth reading; otherwise
    // what does not read is charged to no address and never makes one followed.
    const bool handshake = datagram.size() > kindOffset &&
                           datagram[kindOffset] != static_cast<std::uint8_t>(ControlKind::sealed);
    if (handshake && m_handshakeBudget.isSpent(sender.address(), now)) {
        ++m_context.statistics.droppedOverBudget;
        return std::nullopt;
    }
    std::optional<ControlMessage> message = readControl(datagram);
    if (!message || message->recipient != m_context.self.id) {
        ++m_context.statistics.droppedMalformed;
        return std::nullopt;
    }
    if (message->kind != ControlKind::sealed && !m_handshakeBudget.spend(sender.address(), now)) {
        ++m_context.statistics.droppedOverBudget;
        return std::nullopt;
    }
    return message;
}

} // namespace platform::peers
