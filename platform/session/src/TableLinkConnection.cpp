/*
 * Reads table-link frames from a socket and runs one paired connection over it. readLoop, spawned
 * by start() on the socket's executor, reads each frame through readTimedFrame (a timer armed only
 * after its first byte), notes when something was heard, passes it to receive(), which opens
 * sealed frames for the handler, and then pauses as long as ReadBudget asks. send() may run on any
 * thread: it queues under m_queueMutex and posts writeNext(), which seals one frame at a time and
 * chains the next write from each completion. A keep-alive timer both ends a silent connection and
 * speaks when nothing was queued. close() runs once through an atomic exchange, and fail() takes
 * the close handler before close() clears it, so that handler runs at most once.
 */
#include "TableLinkConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <poll.h>

namespace platform::session {

asio::awaitable<FrameRead> readFrame(asio::ip::tcp::socket& socket, Frame& frame)
{
    // No header bytes read yet, so the whole header is read from the socket.
    co_return co_await readFrame(socket, {}, 0, frame);
}

asio::awaitable<FrameRead> readFrame(asio::ip::tcp::socket& socket,
                                     std::array<unsigned char, frameHeaderLength> headerBytes,
                                     std::size_t alreadyRead, Frame& frame)
{
    std::error_code error;
    // Clamped so an `alreadyRead` past the header reads nothing more instead of pointing beyond
    // the array.
    const std::size_t start = std::min(alreadyRead, headerBytes.size());
    co_await asio::async_read(socket,
                              asio::buffer(headerBytes.data() + start, headerBytes.size() - start),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        co_return FrameRead{.error = error};
    }
    const FrameHeader header = decodeFrameHeader(headerBytes);
    switch (header.body) {
    case FrameBody::empty:
        co_return FrameRead{.outcome = FrameReadOutcome::empty};
    case FrameBody::oversize:
        co_return FrameRead{.outcome = FrameReadOutcome::oversize, .length = header.length};
    case FrameBody::readable:
        break;
    }

    // Only reached for a readable header, so header.length is within the frame bounds
    // decodeFrameHeader allowed.
    std::string body(header.length, '\0');
    co_await asio::async_read(socket, asio::buffer(body),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        co_return FrameRead{.error = error};
    }
    std::optional<Frame> decoded = decodeFrameBody(body);
    if (!decoded) {
        // The default FrameRead is `closed` with no error: a body that does not decode is treated
        // like a closed connection, and the read loop fails it.
        co_return FrameRead{};
    }
    frame = std::move(*decoded);
    co_return FrameRead{.outcome = FrameReadOutcome::frame};
}

asio::awaitable<bool> skipBytes(asio::ip::tcp::socket& socket, std::uint64_t length)
{
    std::array<char, 4096> scratch{};
    while (length > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, scratch.size()));
        std::error_code error;
        const std::size_t read = co_await socket.async_read_some(
            asio::buffer(scratch.data(), chunk), asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            co_return false;
        }
        length -= read;
    }
    co_return true;
}

void closeSocket(asio::ip::tcp::socket& socket)
{
    std::error_code ignored;
    // Errors are ignored so this also works on a socket already shut or closed.
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

ReadBudget::ReadBudget(std::chrono::steady_clock::time_point now)
    : m_bytes(double(bytesPerSecond), double(burstBytes), now)
{
}

std::chrono::steady_clock::duration ReadBudget::take(std::size_t bytes,
                                                     std::chrono::steady_clock::time_point now)
{
    // The returned duration is the pause the read loop waits before its next frame.
    return m_bytes.spendAhead(double(bytes), now);
}

TableLinkConnection::TableLinkConnection(asio::ip::tcp::socket socket, FrameSeal seal,
                                         std::chrono::steady_clock::duration silence)
    : m_socket(std::move(socket))
    , m_frameTimer(m_socket.get_executor())
    , m_keepAliveTimer(m_socket.get_executor())
    , m_readPause(m_socket.get_executor())
    , m_readBudget(std::chrono::steady_clock::now())
    , m_silenceLimit(silence)
    , m_lastHeard(std::chrono::steady_clock::now())
    , m_seal(std::move(seal))
{
}

void TableLinkConnection::start(FrameHandler onFrame, CloseHandler onClosed)
{
    attach(std::move(onFrame), std::move(onClosed));
    // Reset so silence is measured from the start of reading, not from construction.
    m_lastHeard = std::chrono::steady_clock::now();
    // The coroutine holds a shared_ptr, keeping the connection alive while its read loop runs.
    asio::co_spawn(m_socket.get_executor(), readLoop(shared_from_this()), asio::detached);
    scheduleKeepAlive();
}

void TableLinkConnection::scheduleKeepAlive()
{
    // With the default 10-second limit this checks every 2 seconds, leaving several keep-alives
    // within the limit.
    m_keepAliveTimer.expires_after(m_silenceLimit / 5);
    // A weak pointer, so a pending timer does not keep a connection alive; close() cancels it.
    m_keepAliveTimer.async_wait([weakSelf = weak_from_this()](const std::error_code& cancelled) {
        if (const auto self = weakSelf.lock(); self && !cancelled && !self->m_closed) {
            self->keepAlive();
        }
    });
}

void TableLinkConnection::keepAlive()
{
    if (std::chrono::steady_clock::now() - m_lastHeard >= m_silenceLimit) {
        fail();
        return;
    }
    // A frame already on its way says as much, and one that could not be queued (the other
    // table reads nothing) would change nothing.
    if (!m_sentSinceCheck.exchange(false)) {
        send(FrameKind::keepAlive, {});
        // send() has just set the flag for the keep-alive itself; clearing it means only other
        // frames excuse the next keep-alive.
        m_sentSinceCheck = false;
    }
    scheduleKeepAlive();
}

void TableLinkConnection::attach(FrameHandler onFrame, CloseHandler onClosed)
{
    m_onFrame = std::move(onFrame);
    m_onClosed = std::move(onClosed);
}

void TableLinkConnection::receive(const Frame& frame)
{
    // Anything not sealed is dropped unopened, as is every frame once closed.
    if (m_closed || frame.kind != FrameKind::sealed) {
        return;
    }
    std::optional<Frame> opened = m_seal.open(frame);
    if (!opened) {
        // The stream was tampered with: nothing after it can be trusted.
        fail();
        return;
    }
    // The handler may close the connection; a copy keeps it alive while it runs.
    if (const FrameHandler onFrame = m_onFrame) {
        onFrame(std::move(*opened));
    }
}

bool TableLinkConnection::send(FrameKind kind, std::string_view payload)
{
    // Counted before sealing: a frame sealed and then not sent would leave the other end
    // waiting for its counter, and nothing after it would open.
    const std::size_t sealedLength = frameHeaderLength + 1 + sealOverhead + payload.size();
    {
        const std::scoped_lock lock(m_queueMutex);
        // Written as a subtraction so the check cannot overflow; m_queuedBytes never exceeds
        // maxQueuedBytes.
        if (m_closed || payload.size() > maxSealedPayloadLength ||
            sealedLength > maxQueuedBytes - m_queuedBytes) {
            return false;
        }
        m_queuedBytes += sealedLength;
        m_sentSinceCheck = true;
        m_outgoing.push_back({kind, std::string(payload), sealedLength});
        if (m_writing) {
            // A write chain already running picks this frame up from the queue.
            return true;
        }
        m_writing = true;
    }
    // Posted so sealing and writing stay on the socket's executor whichever thread called send().
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->writeNext(); });
    return true;
}

bool TableLinkConnection::hasPeerClosed()
{
    if (m_closed || !m_socket.is_open()) {
        return true;
    }
    pollfd descriptor{.fd = m_socket.native_handle(), .events = POLLRDHUP, .revents = 0};
    // A zero timeout makes the poll return at once; POLLRDHUP reports the peer's half-close before
    // the read loop has read to it.
    return ::poll(&descriptor, 1, 0) > 0 &&
           (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TableLinkConnection::close()
{
    if (m_closed.exchange(true)) {
        return;
    }
    // Cleared so no handler runs after close(); fail() takes the close handler out beforehand.
    m_onFrame = nullptr;
    m_onClosed = nullptr;
    m_frameTimer.cancel();
    m_keepAliveTimer.cancel();
    m_readPause.cancel();
    // The frame in flight stays until the connection goes: its write still points into it.
    closeSocket(m_socket);
}

asio::awaitable<FrameRead> TableLinkConnection::readTimedFrame(Frame& frame)
{
    // Waiting for a frame to begin is no fault: a table may think for as long as it likes.
    std::array<unsigned char, frameHeaderLength> headerBytes{};
    std::error_code error;
    co_await asio::async_read(m_socket, asio::buffer(headerBytes.data(), 1),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        co_return FrameRead{.error = error};
    }
    // Armed only once a frame has begun, so the five seconds cover the rest of it.
    m_frameTimer.expires_after(unfinishedFrameTimeout);
    m_frameTimer.async_wait([weakSelf = weak_from_this()](const std::error_code& cancelled) {
        if (const auto self = weakSelf.lock(); self && !cancelled && !self->m_closed) {
            self->fail();
        }
    });
    FrameRead read = co_await readFrame(m_socket, headerBytes, 1, frame);
    if (read.outcome == FrameReadOutcome::oversize) {
        // An oversize body is read and thrown away in chunks and reported as empty; if the skip
        // fails, the read counts as closed.
        if (!co_await skipBytes(m_socket, read.length)) {
            read = FrameRead{};
        } else {
            read.outcome = FrameReadOutcome::empty;
        }
    }
    m_frameTimer.cancel();
    co_return read;
}

asio::awaitable<void> TableLinkConnection::readLoop(std::shared_ptr<TableLinkConnection> self)
{
    Frame frame;
    while (!self->m_closed) {
        const FrameRead read = co_await self->readTimedFrame(frame);
        // close() may have run while the read was suspended.
        if (self->m_closed) {
            co_return;
        }
        if (read.outcome != FrameReadOutcome::closed) {
            self->m_lastHeard = std::chrono::steady_clock::now();
        }
        // Bytes charged to the budget: the header alone for an empty frame, plus the skipped body
        // for an oversize one, plus 1 and the payload for a frame.
        std::size_t bytesRead = frameHeaderLength;
        switch (read.outcome) {
        case FrameReadOutcome::closed:
            self->fail();
            co_return;
        case FrameReadOutcome::empty:
            break;
        case FrameReadOutcome::oversize:
            bytesRead += read.length;
            break;
        case FrameReadOutcome::frame:
            bytesRead += 1 + frame.payload.size();
            self->receive(frame);
            break;
        }
        const std::chrono::steady_clock::duration pause =
            self->m_readBudget.take(bytesRead, std::chrono::steady_clock::now());
        // A cancelled pause is ignored; the loop condition then finds m_closed set.
        if (pause > std::chrono::steady_clock::duration::zero() && !self->m_closed) {
            self->m_readPause.expires_after(pause);
            std::error_code cancelled;
            co_await self->m_readPause.async_wait(
                asio::redirect_error(asio::use_awaitable, cancelled));
        }
    }
}

void TableLinkConnection::writeNext()
{
    Outgoing next;
    {
        const std::scoped_lock lock(m_queueMutex);
        if (m_closed || m_outgoing.empty()) {
            m_writing = false;
            return;
        }
        next = std::move(m_outgoing.front());
        m_outgoing.pop_front();
    }
    // Sealing happens here, one frame at a time in queue order, rather than in send().
    std::optional<std::string> sealed = m_seal.seal(next.kind, next.payload);
    if (!sealed) {
        fail();
        return;
    }
    // Kept in a member because the asynchronous write reads from this buffer until it completes.
    m_sealedFrame = std::move(*sealed);
    asio::async_write(m_socket, asio::buffer(m_sealedFrame),
                      [self = shared_from_this(),
                       length = next.sealedLength](const std::error_code& error, std::size_t) {
                          if (self->m_closed) {
                              return;
                          }
                          if (error) {
                              self->fail();
                              return;
                          }
                          {
                              const std::scoped_lock lock(self->m_queueMutex);
                              // Room is given back only once the frame is fully written.
                              self->m_queuedBytes -= length;
                          }
                          self->writeNext();
                      });
}

void TableLinkConnection::fail()
{
    // Taken before close() clears it; a second fail() finds it empty, so the handler runs once.
    const CloseHandler onClosed = std::move(m_onClosed);
    close();
    if (onClosed) {
        onClosed();
    }
}

} // namespace platform::session
