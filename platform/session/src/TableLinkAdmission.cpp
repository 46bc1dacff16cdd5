/*
 * Keeps the hosting table's state for every connection waiting to pair, keyed by ticket, and moves
 * each one through two rate-limited queues: admitted into a pending slot and the key-share queue,
 * then, once its first frame is a hello, into the hello-check queue, and finally checked and
 * forgotten. m_applicants, m_slots and both queues hold the same tickets, and drop() removes a
 * ticket from all four so no later turn is handed out for it. The caller is expected to go arrive,
 * takeTurn(keyShare), keyShareSent, hearFirstFrame, takeTurn(helloCheck), checkHello, dropping the
 * ticket whenever its connection ends early. Arrival history is kept for every connection, refused
 * ones included, and pairings are recorded into it.
 */
#include "TableLinkAdmission.h"

#include "platform/session/TableLinkHandshake.h"

#include <utility>

namespace platform::session {

namespace {

// A fresh queue starting at `now` with the key-share rate and burst, plus what urgentAfter derives
// from the key-share wait limit; clear() resets through it too.
HandshakeQueue keyShareQueue(AdmissionClock::time_point now)
{
    return {now, keySharesPerSecond, keyShareBurst,
            urgentAfter(keyShareWaitLimit, keySharesPerSecond)};
}

HandshakeQueue helloCheckQueue(AdmissionClock::time_point now)
{
    return {now, helloChecksPerSecond, helloCheckBurst,
            urgentAfter(checkWaitLimit, helloChecksPerSecond)};
}

} // namespace

TableLinkAdmission::TableLinkAdmission(AdmissionClock::time_point now)
    : m_keyShares(keyShareQueue(now))
    , m_helloChecks(helloCheckQueue(now))
{
}

// Every connection knocks, the ones turned away included: when places run out, a crowd that
// comes back at once gives way before a table that connects once.
TableLinkAdmission::Arrival TableLinkAdmission::arrive(const asio::ip::address& address,
                                                       AdmissionClock::time_point now,
                                                       bool isPaired)
{
    // Both histories are updated before the isPaired check, so refused and turned-away connections
    // count as arrivals as well.
    const asio::ip::address group = sourceGroup(address);
    const Knock knock{.address = address,
                      .group = group,
                      .addressStanding = m_addressHistory.arrive(address, now),
                      .groupStanding = m_groupHistory.arrive(group, now)};
    if (isPaired) {
        return {.welcome = Welcome::refused, .ticket = 0, .displaced = std::nullopt};
    }
    // The counter moves on even when the slots turn the connection away, so a turned-away knock
    // still uses up a ticket number.
    const AdmissionTicket ticket = ++m_lastTicket;
    const PendingSlots::Admission admission = m_slots.admit(knock, ticket);
    if (!admission.admitted) {
        return {.welcome = Welcome::turnedAway, .ticket = 0, .displaced = std::nullopt};
    }
    // The displaced ticket is forgotten everywhere before the newcomer is stored; it is also
    // returned so the caller can close its socket.
    if (admission.displaced) {
        drop(*admission.displaced);
    }
    m_applicants.emplace(ticket, Applicant{.address = address,
                                           .group = group,
                                           .hostKey = std::nullopt,
                                           .hello = std::nullopt});
    // Only the key-share queue for now; the ticket joins the hello-check queue in hearFirstFrame.
    m_keyShares.push(ticket, address, now);
    return {.welcome = Welcome::admitted, .ticket = ticket, .displaced = admission.displaced};
}

std::optional<AdmissionTicket> TableLinkAdmission::takeTurn(Turn turn,
                                                            AdmissionClock::time_point now)
{
    HandshakeQueue& queue = queueOf(turn);
    while (!queue.isEmpty()) {
        const std::optional<AdmissionTicket> ticket = queue.take(now);
        // Nothing is ready while the budget is spent, so this returns nothing even though tickets
        // remain queued.
        if (!ticket) {
            return std::nullopt;
        }
        // A ticket no longer waiting is skipped and the next one taken, within the same call.
        if (isWaiting(*ticket)) {
            return ticket;
        }
    }
    return std::nullopt;
}

AdmissionClock::time_point TableLinkAdmission::nextTurnAt(Turn turn, AdmissionClock::time_point now)
{
    HandshakeQueue& queue = queueOf(turn);
    // max() while empty, so a caller timer set from this never fires for a queue nobody waits in.
    return queue.isEmpty() ? AdmissionClock::time_point::max() : queue.nextTurnAt(now);
}

void TableLinkAdmission::keyShareSent(AdmissionTicket ticket, KeyPair hostKey)
{
    // A ticket dropped meanwhile is ignored.
    if (Applicant* applicant = applicantOf(ticket)) {
        applicant->hostKey = std::move(hostKey);
    }
}

// The joining table's first frame must be a hello; anything else is refused.
bool TableLinkAdmission::hearFirstFrame(AdmissionTicket ticket, std::optional<Frame> frame,
                                        AdmissionClock::time_point now)
{
    Applicant* applicant = applicantOf(ticket);
    if (!applicant) {
        return false;
    }
    // No host key means no key share went out for it; any such case ends the ticket everywhere.
    if (!applicant->hostKey || !frame || frame->kind != FrameKind::hello) {
        drop(ticket);
        return false;
    }
    applicant->hello = std::move(frame);
    m_helloChecks.push(ticket, applicant->address, now);
    return true;
}

// A wrong code is refused at once; the right one pairs, unless a table paired first. What the
// address or its group tried before changes neither.
std::optional<FrameSeal> TableLinkAdmission::checkHello(AdmissionTicket ticket, bool isPaired)
{
    Applicant* found = applicantOf(ticket);
    if (!found || !found->hello || !found->hostKey) {
        drop(ticket);
        return std::nullopt;
    }
    // Moved out first because drop() erases the map entry `found` points into.
    const Applicant applicant = std::move(*found);
    drop(ticket);
    // Once the ticket is dropped, a table already paired refuses it without checking the code.
    if (isPaired) {
        return std::nullopt;
    }
    HelloOutcome outcome = platform::session::checkHello(*applicant.hello, *applicant.hostKey);
    // Only a wrong pairing code is counted; any other failing outcome is refused uncounted.
    if (outcome.check == HelloCheck::wrongPairingCode) {
        ++m_wrongCodesHeard;
    }
    if (outcome.check != HelloCheck::pairingCodeMatches) {
        return std::nullopt;
    }
    m_addressHistory.recordPaired(applicant.address);
    m_groupHistory.recordPaired(applicant.group);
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
    // The histories are kept; only waiting connections and their queues reset.
    m_slots = PendingSlots();
    m_keyShares = keyShareQueue(now);
    m_helloChecks = helloCheckQueue(now);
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
