#pragma once

// The hosting table's side of pairing without its sockets: whom it admits, which waiting
// connection has its turn for a key share and then for the check of its hello, what it answers
// and when a connection pairs. The rules are PairingAdmission.h's; this keeps their state for
// every connection that waits, known here by ticket only. The sockets, their deadlines and the
// clock are the caller's, which is why a fuzzer can play the connections as well as a listener.
//
// A connection is admitted, waits for its key share (keyShareWaitLimit), is given it, answers
// with its first frame (helloTimeout), waits for that frame's check (checkWaitLimit) and then
// pairs or is refused. The caller drops a connection whose deadline passed, that hung up or was
// displaced; a dropped ticket is forgotten everywhere, and nothing is ever asked of it again.
//
// I/O thread only; wrongCodesHeard() from any thread.

#include "PairingAdmission.h"

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkSeal.h"

#include <asio/ip/address.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

namespace platform::session {

class TableLinkAdmission {
public:
    // The two budgets a waiting connection is served from, one after the other.
    enum class Turn { keyShare, helloCheck };

    enum class Welcome {
        // Waits for its key share under the ticket.
        admitted,
        // Told so and closed: a table is paired already.
        refused,
        // Closed without a word: every slot it could take is held.
        turnedAway,
    };

    struct Arrival {
        Welcome welcome = Welcome::turnedAway;
        AdmissionTicket ticket = 0;
        // A waiting connection the newcomer displaced, to be closed without a word.
        std::optional<AdmissionTicket> displaced;
    };

    explicit TableLinkAdmission(AdmissionClock::time_point now);

    // A connection from `address`; `isPaired` when a table is paired already.
    Arrival arrive(const asio::ip::address& address, AdmissionClock::time_point now, bool isPaired);

    // The waiting connection whose turn has come, or nothing while the budget is spent.
    std::optional<AdmissionTicket> takeTurn(Turn turn, AdmissionClock::time_point now);
    // When `turn` next has one to give: time_point::max() while nobody waits for it.
    AdmissionClock::time_point nextTurnAt(Turn turn, AdmissionClock::time_point now);

    bool isWaiting(AdmissionTicket ticket) const { return m_applicants.contains(ticket); }
    // The key share made for the connection, to go out in its keyShare frame.
    void keyShareSent(AdmissionTicket ticket, KeyPair hostKey);
    // The first frame read after the key share; nothing when what came was no frame. True when
    // it waits for its check, false when it is to be refused.
    bool hearFirstFrame(AdmissionTicket ticket, std::optional<Frame> frame,
                        AdmissionClock::time_point now);
    // The check of the connection's hello: the seal of the paired connection, or nothing when it
    // is to be refused. Either way the ticket is done.
    std::optional<FrameSeal> checkHello(AdmissionTicket ticket, bool isPaired);
    void drop(AdmissionTicket ticket);
    // Forgets every waiting connection; the history stays.
    void clear(AdmissionClock::time_point now);

    std::size_t waitingCount() const { return m_applicants.size(); }
    std::uint64_t wrongCodesHeard() const { return m_wrongCodesHeard; }

private:
    struct Applicant {
        asio::ip::address address;
        asio::ip::address group;
        // Once its key share has gone out, and then once its hello has come.
        std::optional<KeyPair> hostKey;
        std::optional<Frame> hello;
    };

    Applicant* applicantOf(AdmissionTicket ticket);
    HandshakeQueue& queueOf(Turn turn);

    std::map<AdmissionTicket, Applicant> m_applicants;
    PendingSlots m_slots;
    ArrivalHistory m_groupHistory;
    ArrivalHistory m_addressHistory;
    HandshakeQueue m_keyShares;
    HandshakeQueue m_helloChecks;
    AdmissionTicket m_lastTicket = 0;
    std::atomic<std::uint64_t> m_wrongCodesHeard = 0;
};

} // namespace platform::session
