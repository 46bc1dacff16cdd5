#include "TableLinkAdmission.h"

#include "platform/session/TableLinkHandshake.h"

#include <utility>

namespace platform::session {

TableLinkAdmission::TableLinkAdmission(AdmissionClock::time_point now)
    : m_keyShares(now, keySharesPerSecond, keyShareBurst)
    , m_helloChecks(now, helloChecksPerSecond, helloCheckBurst)
{
}

// Every connection is counted against its group's history, the ones turned away included: a
// crowd that comes back at once stands behind a table that connects once.
TableLinkAdmission::Arrival TableLinkAdmission::arrive(const asio::ip::address& address,
                                                       AdmissionClock::time_point now,
                                                       bool isPaired)
{
    const asio::ip::address group = sourceGroup(address);
    const AdmissionClock::time_point standing = m_history.arrive(group, now);
    if (isPaired || m_throttle.isBackedOff(address, now)) {
        return {.welcome = Welcome::refused, .ticket = 0, .displaced = std::nullopt};
    }
    const AdmissionTicket ticket = ++m_lastTicket;
    const PendingSlots::Admission admission = m_slots.admit(group, ticket, standing);
    if (!admission.admitted) {
        return {.welcome = Welcome::turnedAway, .ticket = 0, .displaced = std::nullopt};
    }
    if (admission.displaced) {
        drop(*admission.displaced);
    }
    m_applicants.emplace(ticket, Applicant{.address = address,
                                           .group = group,
                                           .standing = standing,
                                           .hostKey = std::nullopt,
                                           .hello = std::nullopt});
    m_keyShares.push(ticket, standing);
    return {.welcome = Welcome::admitted, .ticket = ticket, .displaced = admission.displaced};
}

std::optional<AdmissionTicket> TableLinkAdmission::takeTurn(Turn turn,
                                                            AdmissionClock::time_point now)
{
    HandshakeQueue& queue = queueOf(turn);
    while (!queue.isEmpty()) {
        const std::optional<AdmissionTicket> ticket = queue.take(now);
        if (!ticket) {
            return std::nullopt;
        }
        if (isWaiting(*ticket)) {
            return ticket;
        }
    }
    return std::nullopt;
}

AdmissionClock::time_point TableLinkAdmission::nextTurnAt(Turn turn, AdmissionClock::time_point now)
{
    HandshakeQueue& queue = queueOf(turn);
    return queue.isEmpty() ? AdmissionClock::time_point::max() : queue.nextTurnAt(now);
}

void TableLinkAdmission::keyShareSent(AdmissionTicket ticket, KeyPair hostKey)
{
    if (Applicant* applicant = applicantOf(ticket)) {
        applicant->hostKey = std::move(hostKey);
    }
}

// The joining table's first frame must be a hello sealed under the pairing code; anything else
// is refused, and so is a group that offered a wrong code while this connection waited.
bool TableLinkAdmission::hearFirstFrame(AdmissionTicket ticket, std::optional<Frame> frame,
                                        AdmissionClock::time_point now)
{
    Applicant* applicant = applicantOf(ticket);
    if (!applicant) {
        return false;
    }
    if (!applicant->hostKey || !frame || frame->kind != FrameKind::hello ||
        m_throttle.isBackedOff(applicant->address, now)) {
        drop(ticket);
        return false;
    }
    applicant->hello = std::move(frame);
    m_helloChecks.push(ticket, applicant->standing);
    return true;
}

// A wrong code is refused at once and its group backed off; the right one pairs, unless a table
// paired first.
std::optional<FrameSeal> TableLinkAdmission::checkHello(AdmissionTicket ticket,
                                                        AdmissionClock::time_point now,
                                                        bool isPaired)
{
    Applicant* found = applicantOf(ticket);
    if (!found || !found->hello || !found->hostKey) {
        drop(ticket);
        return std::nullopt;
    }
    const Applicant applicant = std::move(*found);
    drop(ticket);
    if (isPaired || m_throttle.isBackedOff(applicant.address, now)) {
        return std::nullopt;
    }
    HelloOutcome outcome = platform::session::checkHello(*applicant.hello, *applicant.hostKey);
    if (outcome.check == HelloCheck::wrongPairingCode) {
        m_throttle.recordWrongCode(applicant.address, now);
        ++m_wrongCodesHeard;
    }
    if (outcome.check != HelloCheck::pairingCodeMatches) {
        return std::nullopt;
    }
    m_throttle.recordPaired(applicant.address);
    m_history.recordPaired(applicant.group);
    return std::move(outcome.seal);
}

void TableLinkAdmission::drop(AdmissionTicket ticket)
{
    m_applicants.erase(ticket);
    m_slots.remove(ticket);
    m_keyShares.remove(ticket);
    m_helloChecks.remove(ticket);
}

void TableLinkAdmission::clear(AdmissionClock::time_point now)
{
    m_applicants.clear();
    m_slots = PendingSlots();
    m_keyShares = HandshakeQueue(now, keySharesPerSecond, keyShareBurst);
    m_helloChecks = HandshakeQueue(now, helloChecksPerSecond, helloCheckBurst);
}

TableLinkAdmission::Applicant* TableLinkAdmission::applicantOf(AdmissionTicket ticket)
{
    const auto found = m_applicants.find(ticket);
    return found == m_applicants.end() ? nullptr : &found->second;
}

HandshakeQueue& TableLinkAdmission::queueOf(Turn turn)
{
    return turn == Turn::keyShare ? m_keyShares : m_helloChecks;
}

} // namespace platform::session
