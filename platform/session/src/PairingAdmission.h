#pragma once

// Whom the hosting table hears out while it waits for a table to pair, and when it answers.
//
// Connections that have not paired yet are few: at most maxPendingConnectionsPerSource from one
// source and maxPendingConnections in all, each with helloTimeout to say hello. A newcomer beyond
// either limit takes the place of the oldest such connection (of its own source, or of all), so
// that idle connections, however quickly they come back, never keep a table that pairs at once
// from being heard.
//
// Once a source has offered a wrong pairing code, its next handshake, whatever code it carries,
// is answered only after a delay that doubles with every further wrong code up to maxDelay:
// guessing 40 bits from one source takes ages, a table that mistyped waits a moment, and tables
// at other sources wait not at all. Answering every handshake late, not only the wrong ones,
// keeps the delay from telling which code was right; and since each answer moves the time on,
// parallel guesses from one source are answered one at a time. A source is forgotten once it
// pairs or has offered no wrong code for forgetAfter; the table of sources is bounded.

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <map>

namespace platform::session {

inline constexpr std::size_t maxPendingConnections = 32;
inline constexpr std::size_t maxPendingConnectionsPerSource = 4;
// Far shorter than the joining table's handshake time-out: a joining table says hello at once.
inline constexpr std::chrono::seconds helloTimeout{3};

// What connections are counted against: an IPv4 address (IPv4-mapped ones included) whole, an
// IPv6 address by its /64 prefix, which one interface usually holds whole.
asio::ip::address connectionSource(const asio::ip::address& address);

class PairingThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds firstDelay{250};
    // Under the joining table's handshake time-out, so that a table that mistyped often still
    // gets its answer.
    static constexpr std::chrono::milliseconds maxDelay{8000};
    static constexpr std::chrono::minutes forgetAfter{10};
    static constexpr std::size_t maxSources = 1024;

    // The delay that follows the given number of wrong codes in a row.
    static Clock::duration delayAfter(unsigned wrongCodes);

    // A handshake from `source` is not answered before this: `now` or earlier for most sources.
    Clock::time_point answerNotBefore(const asio::ip::address& source, Clock::time_point now) const;
    void recordWrongCode(const asio::ip::address& source, Clock::time_point now);
    void recordPaired(const asio::ip::address& source);

    std::size_t sourceCount() const { return m_sources.size(); }

private:
    struct Record {
        unsigned wrongCodes = 0;
        Clock::time_point lastWrongCode;
    };

    bool isForgotten(const Record& record, Clock::time_point now) const;
    void makeRoom(Clock::time_point now);

    std::map<asio::ip::address, Record> m_sources;
};

} // namespace platform::session
