#pragma once

// One paired TCP connection of the table link: a read loop that opens each sealed frame and hands
// it on, dropping empty, oversize and unsealed frames without reading them into memory, and a
// queue of frames to seal and write. A sealed frame that does not open ends the connection: the
// stream was tampered with and nothing after it can be trusted; so does a frame begun and not
// finished within unfinishedFrameTimeout, since bytes that never form a frame would otherwise
// hold the link for ever. A table that has sent nothing for a fifth of the silence limit sends
// a keep-alive frame, and a connection that has heard nothing for the whole limit ends: a
// partner whose machine or network went away without closing would otherwise keep the host
// paired, and a partner that comes back refused, for ever.
//
// What the other table sends is read at most at readBytesPerSecond after a burst of two whole
// frames (ReadBudget): every message is decoded on the main actor, and a partner sending large
// frames as fast as the network goes would otherwise keep the main actor decoding and the frame
// loop waiting behind it. The reading pauses between frames, so the sender is held back by the
// connection itself and nothing is dropped.
//
// Reading, sealing and writing run on the socket's executor (the link's I/O thread); send() may
// be called from any thread, and the handlers run on the socket's executor.

#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkSeal.h"

#include "platform/core/RateAllowance.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::session {

enum class FrameReadOutcome { frame, empty, oversize, closed };

struct FrameRead {
    FrameReadOutcome outcome = FrameReadOutcome::closed;
    // For oversize: how many bytes follow the header.
    std::uint32_t length = 0;
    // For closed: what the socket reported, when it was the socket that failed.
    std::error_code error = {};
};

// Reads one frame's header and, when its length is within bounds, its body into `frame`. An
// oversize frame's body is left unread.
asio::awaitable<FrameRead> readFrame(asio::ip::tcp::socket& socket, Frame& frame);
// The same with the header's first `alreadyRead` bytes (at most the whole header) read already.
asio::awaitable<FrameRead> readFrame(asio::ip::tcp::socket& socket,
                                     std::array<unsigned char, frameHeaderLength> headerBytes,
                                     std::size_t alreadyRead, Frame& frame);
// Reads and forgets `length` bytes; false when the connection ended first.
asio::awaitable<bool> skipBytes(asio::ip::tcp::socket& socket, std::uint64_t length);
// Shuts both ways and closes, whatever state the socket is in.
void closeSocket(asio::ip::tcp::socket& socket);

// How long reading must pause after each frame, for bytes read at a rate with a burst.
class ReadBudget {
public:
    static constexpr std::size_t burstBytes = 2 * (frameHeaderLength + maxFrameLength);
    static constexpr std::size_t bytesPerSecond = 256 * 1024;

    explicit ReadBudget(std::chrono::steady_clock::time_point now);

    // Takes `bytes` read at `now`; the pause before the next read.
    std::chrono::steady_clock::duration take(std::size_t bytes,
                                             std::chrono::steady_clock::time_point now);

private:
    platform::RateAllowance m_bytes;
};

class TableLinkConnection : public std::enable_shared_from_this<TableLinkConnection> {
public:
    // Frames written but not yet taken by the other table, beyond which sends are refused.
    static constexpr std::size_t maxQueuedBytes = 1024 * 1024;
    // From a frame's first byte to its last; far beyond what any frame takes on a working link.
    static constexpr std::chrono::seconds unfinishedFrameTimeout{5};
    // How long a paired table may hear nothing at all, keep-alive frames included, before it
    // takes the other table to be gone; several keep-alives fit in it on a loaded machine.
    static constexpr std::chrono::seconds silenceLimit{10};

    using FrameHandler = std::function<void(Frame)>;
    using CloseHandler = std::function<void()>;

    TableLinkConnection(asio::ip::tcp::socket socket, FrameSeal seal,
                        std::chrono::steady_clock::duration silence = silenceLimit);

    // Starts reading and keeping the connection alive. `onClosed` runs once when the other side
    // closes or the connection fails, never after close(). On the socket's executor.
    void start(FrameHandler onFrame, CloseHandler onClosed);
    // The handlers alone, for a caller that hands the frames read to receive() itself, as a
    // fuzzer does; start() is never called then.
    void attach(FrameHandler onFrame, CloseHandler onClosed);
    // One frame as read: a sealed frame that opens goes to the frame handler and one that does
    // not ends the connection; every other frame is dropped. On the socket's executor.
    void receive(const Frame& frame);
    // False when closed, too long for a sealed frame or over the queue's limit. Any thread.
    bool send(FrameKind kind, std::string_view payload);
    // Ends the connection from this side; no handler runs afterwards. On the socket's executor.
    void close();
    bool isOpen() const { return !m_closed; }
    // True once the other table has closed its end, though the read loop may not have come to
    // it yet: a table that left and joins again at once must not find its old connection in
    // the way. On the socket's executor.
    bool hasPeerClosed();

private:
    struct Outgoing {
        FrameKind kind = FrameKind::message;
        std::string payload;
        std::size_t sealedLength = 0;
    };

    static asio::awaitable<void> readLoop(std::shared_ptr<TableLinkConnection> self);
    asio::awaitable<FrameRead> readTimedFrame(Frame& frame);
    void writeNext();
    void fail();
    void scheduleKeepAlive();
    // Ends a connection that has been silent too long, and speaks when this side has not.
    void keepAlive();

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_frameTimer;
    asio::steady_timer m_keepAliveTimer;
    // The read loop's alone.
    asio::steady_timer m_readPause;
    ReadBudget m_readBudget;
    const std::chrono::steady_clock::duration m_silenceLimit;
    // When the last frame came in; the read loop's alone.
    std::chrono::steady_clock::time_point m_lastHeard;
    // Whether anything was queued since the last keep-alive check.
    std::atomic<bool> m_sentSinceCheck = false;
    FrameSeal m_seal;
    FrameHandler m_onFrame;
    CloseHandler m_onClosed;
    std::mutex m_queueMutex;
    // Guarded by m_queueMutex: what waits to be sealed, what it will take, whether a write runs.
    std::deque<Outgoing> m_outgoing;
    std::size_t m_queuedBytes = 0;
    bool m_writing = false;
    // The frame being written; only its write touches it.
    std::string m_sealedFrame;
    std::atomic<bool> m_closed = false;
};

} // namespace platform::session
