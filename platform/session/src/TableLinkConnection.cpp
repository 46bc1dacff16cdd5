#include "TableLinkConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>

namespace platform::session {

asio::awaitable<FrameRead> readFrame(asio::ip::tcp::socket& socket, Frame& frame)
{
    std::array<unsigned char, frameHeaderLength> headerBytes{};
    std::error_code error;
    co_await asio::async_read(socket, asio::buffer(headerBytes),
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

    std::string body(header.length, '\0');
    co_await asio::async_read(socket, asio::buffer(body),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        co_return FrameRead{.error = error};
    }
    std::optional<Frame> decoded = decodeFrameBody(body);
    if (!decoded) {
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

TableLinkConnection::TableLinkConnection(asio::ip::tcp::socket socket, FrameSeal seal)
    : m_socket(std::move(socket))
    , m_seal(std::move(seal))
{
}

void TableLinkConnection::start(FrameHandler onFrame, CloseHandler onClosed)
{
    m_onFrame = std::move(onFrame);
    m_onClosed = std::move(onClosed);
    asio::co_spawn(m_socket.get_executor(), readLoop(shared_from_this()), asio::detached);
}

bool TableLinkConnection::send(FrameKind kind, std::string_view payload)
{
    // Checked before sealing: a frame sealed and then not sent would leave the other end
    // waiting for its counter, and nothing after it would open.
    const std::size_t sealedLength = frameHeaderLength + 1 + sealOverhead + payload.size();
    if (m_closed || sealedLength > maxQueuedBytes - m_queuedBytes) {
        return false;
    }
    std::optional<std::string> frame = m_seal.seal(kind, payload);
    if (!frame) {
        return false;
    }
    m_queuedBytes += frame->size();
    m_outgoing.push_back(std::move(*frame));
    if (!m_writing) {
        writeNext();
    }
    return true;
}

void TableLinkConnection::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_onFrame = nullptr;
    m_onClosed = nullptr;
    // The queue stays until the connection goes: a write in flight still points into it.
    std::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

asio::awaitable<void> TableLinkConnection::readLoop(std::shared_ptr<TableLinkConnection> self)
{
    Frame frame;
    while (!self->m_closed) {
        const FrameRead read = co_await readFrame(self->m_socket, frame);
        if (self->m_closed) {
            co_return;
        }
        switch (read.outcome) {
        case FrameReadOutcome::closed:
            self->fail();
            co_return;
        case FrameReadOutcome::empty:
            break;
        case FrameReadOutcome::oversize:
            if (!co_await skipBytes(self->m_socket, read.length)) {
                if (!self->m_closed) {
                    self->fail();
                }
                co_return;
            }
            break;
        case FrameReadOutcome::frame: {
            if (frame.kind != FrameKind::sealed) {
                break;
            }
            std::optional<Frame> opened = self->m_seal.open(frame);
            if (!opened) {
                self->fail();
                co_return;
            }
            // The handler may close the connection; a copy keeps it alive while it runs.
            if (const FrameHandler onFrame = self->m_onFrame) {
                onFrame(std::move(*opened));
            }
            break;
        }
        }
    }
}

void TableLinkConnection::writeNext()
{
    m_writing = true;
    asio::async_write(m_socket, asio::buffer(m_outgoing.front()),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          if (self->m_closed) {
                              return;
                          }
                          if (error) {
                              self->fail();
                              return;
                          }
                          self->m_queuedBytes -= self->m_outgoing.front().size();
                          self->m_outgoing.pop_front();
                          self->m_writing = false;
                          if (!self->m_outgoing.empty()) {
                              self->writeNext();
                          }
                      });
}

void TableLinkConnection::fail()
{
    const CloseHandler onClosed = std::move(m_onClosed);
    close();
    if (onClosed) {
        onClosed();
    }
}

} // namespace platform::session
