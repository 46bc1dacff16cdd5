#pragma once

// Helpers for tests over the table link on loopback: running the main actor until something
// holds, awaiting a task's result, frames built by hand and a client driven byte by byte.

#include "platform/core/MainActor.h"
#include "platform/session/TableLinkFrame.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tablelinktest {

using namespace std::chrono_literals;

// Lets the actor run until `condition` holds, for at most `timeout`: generous, so that a loaded
// machine never fails a wait that a quiet one passes in milliseconds.
inline bool pumpUntil(platform::MainActor& actor, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        actor.runFor(2ms);
    }
    return true;
}

// Lets the actor run for `duration`, for what should not happen to have its chance.
inline void pump(platform::MainActor& actor, std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        actor.runFor(2ms);
    }
}

template <class T>
asio::awaitable<void> storeResult(asio::awaitable<T> operation,
                                  std::shared_ptr<std::optional<T>> result)
{
    *result = co_await std::move(operation);
}

inline asio::awaitable<void> markDone(asio::awaitable<void> operation, std::shared_ptr<bool> done)
{
    co_await std::move(operation);
    *done = true;
}

// Runs the operation on the actor until it has finished; nothing when it has not within 60 s.
template <class T>
std::optional<T> runToEnd(platform::MainActor& actor, asio::awaitable<T> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    actor.spawn(storeResult(std::move(operation), result));
    pumpUntil(
        actor, [&] { return result->has_value(); }, 60s);
    return *result;
}

inline bool runToEnd(platform::MainActor& actor, asio::awaitable<void> operation)
{
    auto done = std::make_shared<bool>(false);
    actor.spawn(markDone(std::move(operation), done));
    return pumpUntil(
        actor, [&] { return *done; }, 60s);
}

inline std::string littleEndian(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

// A frame built by hand, so that the tests do not lean on the link's own encoder.
inline std::string rawFrame(std::uint8_t kind, std::string_view payload)
{
    std::string frame = littleEndian(static_cast<std::uint32_t>(payload.size() + 1));
    frame.push_back(static_cast<char>(kind));
    frame.append(payload);
    return frame;
}

inline std::string rawMessage(std::uint32_t sessionNumber, std::string_view json)
{
    return rawFrame(4, littleEndian(sessionNumber) + std::string(json));
}

// A blocking client of a hosting table, for bytes no well-behaved table would send. Reads are
// made only once available() shows the bytes have arrived. Any loopback address can be the
// source, so that one machine plays tables at many addresses.
class RawClient {
public:
    explicit RawClient(std::uint16_t port, std::string_view sourceAddress = "127.0.0.1")
    {
        m_socket.open(asio::ip::tcp::v4());
        m_socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(sourceAddress), 0));
        m_socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    void write(std::string_view bytes) { asio::write(m_socket, asio::buffer(bytes)); }

    std::size_t available()
    {
        std::error_code error;
        const std::size_t count = m_socket.available(error);
        return error ? 0 : count;
    }

    // The next frame's kind and payload.
    std::pair<std::uint8_t, std::string> readFrame()
    {
        unsigned char header[4];
        asio::read(m_socket, asio::buffer(header));
        const std::uint32_t length = platform::session::readLittleEndian32(header);
        std::string body(length, '\0');
        asio::read(m_socket, asio::buffer(body));
        return {static_cast<std::uint8_t>(body[0]), body.substr(1)};
    }

    // True once the other side has closed the connection and nothing is left to read.
    bool isClosedByPeer()
    {
        m_socket.non_blocking(true);
        char byte;
        std::error_code error;
        m_socket.read_some(asio::buffer(&byte, 1), error);
        m_socket.non_blocking(false);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }

private:
    asio::io_context m_context;
    asio::ip::tcp::socket m_socket{m_context};
};

} // namespace tablelinktest
