#pragma once

// The hosting table's pairing of the connections its listener accepted: each admitted one is
// kept, with the timer of its current deadline, until it pairs or is turned away, and two tasks
// hand out key shares and hello checks as the admission's budgets allow (TableLinkAdmission.h).
// The key shares are made under the pairing code given; a connection whose hello holds it is
// handed on paired, with its seal. The code itself never leaves this table.
//
// The admission outlives each pairing code: a new one closes every waiting connection, while the
// history of the groups and addresses stays.
//
// I/O thread only; wrongCodesHeard() from any thread.

#include "TableLinkAdmission.h"

#include "platform/session/TableLinkSeal.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::session {

class TableLinkHostPairing : public std::enable_shared_from_this<TableLinkHostPairing> {
public:
    // Whether a table is paired already, asked when a connection arrives and when it pairs.
    using PairedQuery = std::function<bool()>;
    using PairedHandler = std::function<void(asio::ip::tcp::socket, FrameSeal)>;

    TableLinkHostPairing(asio::io_context& io, PairedQuery isPaired, PairedHandler onPaired);

    // Closes every waiting connection; the key shares from now on are made under `pairingCode`,
    // or none at all while it is nothing.
    void restart(std::optional<std::string> pairingCode);
    void admit(asio::ip::tcp::socket socket);
    // Once the I/O thread has stopped: closes everything, and the timers of the I/O context go
    // while it is still there.
    void shutDown();

    std::uint64_t wrongCodesHeard() const { return m_admission.wrongCodesHeard(); }

private:
    using Turn = TableLinkAdmission::Turn;

    struct Waiting {
        explicit Waiting(asio::ip::tcp::socket connectedSocket);

        asio::ip::tcp::socket socket;
        asio::steady_timer deadline;
    };

    void startTurns();
    static asio::awaitable<void> handOutTurns(std::shared_ptr<TableLinkHostPairing> self,
                                              Turn turn);
    static asio::awaitable<void> sendKeyShare(std::shared_ptr<TableLinkHostPairing> self,
                                              AdmissionTicket ticket);
    void answerHello(AdmissionTicket ticket);

    std::shared_ptr<Waiting> waitingOf(AdmissionTicket ticket) const;
    void setDeadline(AdmissionTicket ticket, std::chrono::seconds limit);
    void wake(Turn turn);
    // Takes the connection off every list, its socket left open for whoever answers it.
    std::shared_ptr<Waiting> release(AdmissionTicket ticket);
    // Displaced, past its deadline or gone quiet: closed without a word.
    void drop(AdmissionTicket ticket);
    void refuse(AdmissionTicket ticket);
    void closeWaiting();

    asio::io_context& m_io;
    PairedQuery m_isPaired;
    PairedHandler m_onPaired;
    TableLinkAdmission m_admission;
    std::optional<std::string> m_pairingCode;
    std::map<AdmissionTicket, std::shared_ptr<Waiting>> m_waiting;
    // One for each turn; reset when the link shuts down, after the I/O thread stopped.
    std::optional<asio::steady_timer> m_keyShareWake;
    std::optional<asio::steady_timer> m_helloCheckWake;
    bool m_handingOutTurns = false;
    bool m_isShutDown = false;
};

} // namespace platform::session
