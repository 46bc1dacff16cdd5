#pragma once

// What the table link's socket targets share: the main actor a link delivers to, waiting on it
// for a condition, and the other table's end of a real loopback connection, read and written
// by hand with deadlines. Only the link's public interface is used.

#include "FuzzInput.h"

#include "platform/core/MainActor.h"
#include "platform/json/Json.h"
#include "platform/session/AsyncStream.h"
#include "platform/session/GroupActivity.h"
#include "platform/session/GroupSession.h"
#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkSeal.h"

#include <asio/awaitable.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tablelinkloopback {

using namespace std::chrono_literals;

// Far beyond what a step takes on loopback, so that only a step that never comes reaches it.
constexpr auto patience = 20s;

inline void check(bool condition, const char* target, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

inline platform::MainActor& actor()
{
    static platform::MainActor made;
    return made;
}

inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::steady_clock::duration timeout = patience)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        actor().runFor(1ms);
    }
    return true;
}

template <class T>
asio::awaitable<void> store(asio::awaitable<T> operation, std::shared_ptr<std::optional<T>> result)
{
    *result = co_await std::move(operation);
}

// The operation's result once the main actor has run it to its end; nothing after `patience`.
template <class T> std::optional<T> runToEnd(asio::awaitable<T> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    actor().spawn(store(std::move(operation), result));
    pumpUntil([&] { return result->has_value(); });
    return *result;
}

inline platform::session::GroupActivityDescriptor activity(std::string identifier)
{
    platform::json::Value encoded = platform::json::Value::object();
    encoded["seed"] = 7;
    return {.activityIdentifier = std::move(identifier),
            .metadata = {.title = "Table",
                         .subtitle = "Two tables",
                         .type = platform::session::ActivityType::playTogether},
            .encodedActivity = encoded};
}

struct SessionLog {
    std::vector<std::shared_ptr<platform::session::GroupSession>> sessions;
};

inline asio::awaitable<void> collectSessions(
    platform::session::AsyncStream<std::shared_ptr<platform::session::GroupSession>> stream,
    std::shared_ptr<SessionLog> log)
{
    while (auto session = co_await stream.next()) {
        log->sessions.push_back(std::move(*session));
    }
}

struct MessageLog {
    std::vector<std::string> messages;
    bool ended = false;
};

inline asio::awaitable<void> collectMessages(platform::session::AsyncStream<std::string> stream,
                                             std::shared_ptr<MessageLog> log)
{
    while (std::optional<std::string> message = co_await stream.next()) {
        log->messages.push_back(std::move(*message));
    }
    log->ended = true;
}

// A whole frame's kind and payload.
inline std::optional<platform::session::Frame> frameOf(const std::string& whole)
{
    return platform::session::decodeFrameBody(
        std::string_view(whole).substr(platform::session::frameHeaderLength));
}

// What a read found.
enum class Read { frame, closed, timedOut };

// One end of a loopback TCP connection, blocking with deadlines.
class Wire {
public:
    explicit Wire(int descriptor)
        : m_descriptor(descriptor)
    {
        const int on = 1;
        ::setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
    ~Wire() { ::close(m_descriptor); }

    // A connection to the port on 127.0.0.1; none when nothing answers.
    static std::unique_ptr<Wire> connectTo(std::uint16_t port)
    {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0) {
            ::close(descriptor);
            return nullptr;
        }
        return std::make_unique<Wire>(descriptor);
    }

    // False once the other end is gone.
    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::send(m_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // The next frame whole, header and all, into `frame`.
    Read readFrame(std::string& frame, std::chrono::milliseconds timeout = patience)
    {
        frame.clear();
        const Read header = readExactly(frame, platform::session::frameHeaderLength, timeout);
        if (header != Read::frame) {
            return header;
        }
        const std::uint32_t length = platform::session::readLittleEndian32(
            reinterpret_cast<const unsigned char*>(frame.data()));
        if (length > platform::session::maxFrameLength) {
            return Read::closed;
        }
        return readExactly(frame, length, timeout);
    }

    // Whether the other end closes the connection within the time, whatever it sends first.
    bool closesWithin(std::chrono::milliseconds timeout)
    {
        char bytes[4096];
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{m_descriptor, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
                return false;
            }
            const ssize_t count = ::recv(m_descriptor, bytes, sizeof bytes, 0);
            if (count <= 0) {
                return true;
            }
        }
    }

    // No more bytes from this end; what the other end sends can still be read.
    void finishWriting() { ::shutdown(m_descriptor, SHUT_WR); }

private:
    Read readExactly(std::string& into, std::size_t count, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t taken = 0;
        while (taken < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{m_descriptor, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
                return Read::timedOut;
            }
            char bytes[4096];
            const ssize_t got =
                ::recv(m_descriptor, bytes, std::min(sizeof bytes, count - taken), 0);
            if (got <= 0) {
                return Read::closed;
            }
            into.append(bytes, static_cast<std::size_t>(got));
            taken += static_cast<std::size_t>(got);
        }
        return Read::frame;
    }

    int m_descriptor;
};

// The other table's events on a paired connection, from the input: messages sealed for the
// session or for another, a replay of the last one, which must end the connection, or any of
// the further `kindCount` - 3 kinds, which `lastEvent` plays and which end the events. Returns
// the messages the session must receive, in order.
inline std::vector<std::string>
playSealedEvents(FuzzInput& input, Wire& wire, platform::session::FrameSeal& seal,
                 std::uint32_t sessionNumber, std::uint8_t kindCount,
                 const std::function<void(std::uint8_t)>& lastEvent, const char* target)
{
    constexpr std::size_t maximumEvents = 16;
    constexpr std::size_t largestMessage = 1024;
    std::vector<std::string> expected;
    std::optional<std::string> lastSealed;
    for (std::size_t event = 0; event < maximumEvents && !input.isEmpty(); ++event) {
        const std::uint8_t kind = input.byte() % kindCount;
        if (kind == 0 || kind == 1) {
            const std::string data(input.text(largestMessage));
            const std::uint32_t number = kind == 0 ? sessionNumber : sessionNumber + 1;
            lastSealed = seal.seal(platform::session::FrameKind::message,
                                   platform::session::encodeMessagePayload(number, data));
            if (kind == 0) {
                expected.push_back(data);
            }
            wire.write(*lastSealed);
            continue;
        }
        if (kind == 2) {
            if (lastSealed) {
                wire.write(*lastSealed);
                check(wire.closesWithin(patience), target,
                      "a replayed sealed frame did not end the connection");
            }
            break;
        }
        lastEvent(kind);
        break;
    }
    return expected;
}

// Once the other table has hung up: the session ends, having received the messages expected.
inline void expectSessionEnd(const platform::session::GroupSession& session,
                             const MessageLog& received, const std::vector<std::string>& expected,
                             const char* target)
{
    check(pumpUntil(
              [&] { return session.state() == platform::session::GroupSessionState::invalidated; }),
          target, "a session outlived its connection");
    check(pumpUntil([&] { return received.ended; }), target, "a session's messages never ended");
    check(received.messages == expected, target,
          "a session received other messages than were sealed for it");
}

} // namespace tablelinkloopback
