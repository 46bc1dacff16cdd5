#pragma once

// Helpers for tests over the table link on loopback: running the main actor until something
// holds, awaiting a task's result, frames built by hand and a client driven byte by byte, which
// can pair with the link's own key exchange and then seal frames of its choosing.

#include "platform/core/MainActor.h"
#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The next frame's kind and payload, read blocking.
inline std::pair<std::uint8_t, std::string> readRawFrame(asio::ip::tcp::socket& socket)
{
    unsigned char header[4];
    asio::read(socket, asio::buffer(header));
    const std::uint32_t length = platform::session::readLittleEndian32(header);
    std::string body(length, '\0');
    asio::read(socket, asio::buffer(body));
    return {static_cast<std::uint8_t>(body[0]), body.substr(1)};
}

// A blocking client of a hosting table, for bytes no well-behaved table would send. Reads are
// made only once available() shows the bytes have arrived. Any loopback address can be the
// source, so that one machine plays tables at many addresses.
//
// Whatever has arrived is taken off the socket into the client's own buffer each time it is
// looked at. The kernel charges a receive buffer by the packets it holds, including the part of
// a packet already read: the tail of a frame left in the socket can keep the memory of all that
// was read before it, hold the window shut and so never be followed by the frame's rest.
class RawClient {
public:
    explicit RawClient(std::uint16_t port, std::string_view sourceAddress = "127.0.0.1")
    {
        m_socket.open(asio::ip::tcp::v4());
        m_socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(sourceAddress), 0));
        m_socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    void write(std::string_view bytes) { asio::write(m_socket, asio::buffer(bytes)); }

    // How many received bytes wait to be read.
    std::size_t available()
    {
        receiveWaiting();
        return m_received.size();
    }

    // True once a whole frame waits to be read.
    bool hasWholeFrame()
    {
        const std::size_t count = available();
        if (count < platform::session::frameHeaderLength) {
            return false;
        }
        const std::uint32_t length = platform::session::readLittleEndian32(
            reinterpret_cast<const unsigned char*>(m_received.data()));
        return count >= platform::session::frameHeaderLength + length;
    }

    // True once the host's key share, its first frame, has arrived; it is read and kept.
    bool hasKeyShare()
    {
        if (!m_hostKeyShare && available() >= platform::session::frameHeaderLength + 1 +
                                                  platform::session::hostKeyShareLength) {
            const auto [kind, payload] = readFrame();
            m_hostKeyShare = platform::session::Frame{
                .kind = static_cast<platform::session::FrameKind>(kind), .payload = payload};
        }
        return m_hostKeyShare.has_value();
    }

    // The hello the link's joining table sends, sealed under `code`; the connection's seal is
    // kept for the frames that follow. Needs the key share (hasKeyShare()).
    void sayHello(std::string_view code)
    {
        auto greeting = platform::session::greetHost(*m_hostKeyShare, code);
        write(rawFrame(1, greeting->helloPayload));
        m_seal.emplace(std::move(greeting->seal));
    }

    void writeSealed(std::uint8_t kind, std::string_view payload)
    {
        write(*m_seal->seal(static_cast<platform::session::FrameKind>(kind), payload));
    }

    // The next frame opened with the connection's seal; kind 0 when it does not open.
    std::pair<std::uint8_t, std::string> readSealedFrame()
    {
        const auto [kind, payload] = readFrame();
        const std::optional<platform::session::Frame> opened =
            m_seal->open(platform::session::Frame{
                .kind = static_cast<platform::session::FrameKind>(kind), .payload = payload});
        if (!opened) {
            return {0, {}};
        }
        return {static_cast<std::uint8_t>(opened->kind), opened->payload};
    }

    // The next frame's kind and payload, waiting for the bytes not yet received.
    std::pair<std::uint8_t, std::string> readFrame()
    {
        const std::string header = take(platform::session::frameHeaderLength);
        const std::string body = take(platform::session::readLittleEndian32(
            reinterpret_cast<const unsigned char*>(header.data())));
        return {static_cast<std::uint8_t>(body[0]), body.substr(1)};
    }

    // True once the other side has closed the connection and all it sent has been taken in,
    // which stays to be read.
    bool hasEnded()
    {
        receiveWaiting();
        std::array<char, 1> byte{};
        std::error_code error;
        m_socket.non_blocking(true);
        m_socket.receive(asio::buffer(byte), asio::socket_base::message_peek, error);
        m_socket.non_blocking(false);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }

    // True once the other side has closed the connection; what was left unread is dropped.
    bool isClosedByPeer()
    {
        m_received.clear();
        m_socket.non_blocking(true);
        std::array<char, 256> bytes{};
        std::error_code error;
        m_socket.read_some(asio::buffer(bytes), error);
        m_socket.non_blocking(false);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }

private:
    void receiveWaiting()
    {
        std::error_code error;
        const std::size_t count = m_socket.available(error);
        if (error || count == 0) {
            return;
        }
        const std::size_t kept = m_received.size();
        m_received.resize(kept + count);
        const std::size_t read =
            m_socket.read_some(asio::buffer(m_received.data() + kept, count), error);
        m_received.resize(kept + (error ? 0 : read));
    }

    // The next `count` bytes, read blocking when they have not all arrived.
    std::string take(std::size_t count)
    {
        if (m_received.size() < count) {
            const std::size_t kept = m_received.size();
            m_received.resize(count);
            asio::read(m_socket, asio::buffer(m_received.data() + kept, count - kept));
        }
        std::string bytes = m_received.substr(0, count);
        m_received.erase(0, count);
        return bytes;
    }

    asio::io_context m_context;
    asio::ip::tcp::socket m_socket{m_context};
    std::string m_received;
    std::optional<platform::session::Frame> m_hostKeyShare;
    std::optional<platform::session::FrameSeal> m_seal;
};

// A host by hand on a connection it has accepted: sends its key share, waits for the joining
// table's hello and checks it against `code`; the host's seal when it matches.
inline std::optional<platform::session::FrameSeal>
answerAsHost(platform::MainActor& actor, asio::ip::tcp::socket& socket, std::string_view code)
{
    const auto hostKey = platform::session::KeyPair::generate(code);
    asio::write(socket, asio::buffer(rawFrame(5, hostKey->keySharePayload())));
    // The share, then one sealed frame with its header, kind and tag.
    constexpr std::size_t helloLength =
        platform::session::frameHeaderLength + 1 + platform::session::keyShareLength +
        platform::session::frameHeaderLength + 2 + platform::session::sealTagLength;
    const bool arrived = pumpUntil(actor, [&] {
        std::error_code error;
        return socket.available(error) >= helloLength;
    });
    if (!arrived) {
        return std::nullopt;
    }
    const auto [kind, payload] = readRawFrame(socket);
    platform::session::HelloOutcome outcome = platform::session::checkHello(
        {.kind = static_cast<platform::session::FrameKind>(kind), .payload = payload}, *hostKey);
    return std::move(outcome.seal);
}

// Waits for the host's key share, then says hello with `code`.
inline bool greetAsJoiner(platform::MainActor& actor, RawClient& client, std::string_view code)
{
    if (!pumpUntil(actor, [&] { return client.hasKeyShare(); })) {
        return false;
    }
    client.sayHello(code);
    return true;
}

// Connections that never say a word and connect again as soon as the host drops them, each from
// its own source address, on a thread of their own.
class ReconnectingIdleConnections {
public:
    ReconnectingIdleConnections(std::uint16_t port, const std::vector<std::string>& sources)
        : m_host(asio::ip::make_address("127.0.0.1"), port)
    {
        for (const std::string& source : sources) {
            m_connections.push_back(std::make_unique<Connection>(
                m_context, asio::ip::tcp::endpoint(asio::ip::make_address(source), 0)));
        }
        for (const auto& connection : m_connections) {
            connect(*connection);
        }
        m_thread = std::thread([this] { m_context.run(); });
    }

    ~ReconnectingIdleConnections() { stop(); }

    void stop()
    {
        m_context.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    std::size_t connectionsMade() const { return m_connectionsMade.load(); }

private:
    struct Connection {
        Connection(asio::io_context& context, asio::ip::tcp::endpoint source)
            : socket(context)
            , retry(context)
            , source(source)
        {
        }

        asio::ip::tcp::socket socket;
        asio::steady_timer retry;
        asio::ip::tcp::endpoint source;
        char byte = 0;
    };

    void connect(Connection& connection)
    {
        std::error_code error;
        connection.socket.close(error);
        connection.socket.open(asio::ip::tcp::v4(), error);
        if (!error) {
            connection.socket.bind(connection.source, error);
        }
        if (error) {
            retryLater(connection);
            return;
        }
        connection.socket.async_connect(m_host, [this, &connection](const std::error_code& failed) {
            if (failed) {
                retryLater(connection);
                return;
            }
            ++m_connectionsMade;
            // Whatever ends the wait (the host closing, mostly) starts the next connection.
            connection.socket.async_read_some(
                asio::buffer(&connection.byte, 1),
                [this, &connection](const std::error_code&, std::size_t) { connect(connection); });
        });
    }

    // A source port may be taken for a moment; the next try comes soon, not at once.
    void retryLater(Connection& connection)
    {
        connection.retry.expires_after(5ms);
        connection.retry.async_wait([this, &connection](const std::error_code& error) {
            if (!error) {
                connect(connection);
            }
        });
    }

    asio::io_context m_context;
    asio::ip::tcp::endpoint m_host;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::atomic<std::size_t> m_connectionsMade{0};
    std::thread m_thread;
};

// Guessers that each offer a wrong code, carrying out their part of the key exchange in full,
// and wait for the host's answer before the next try (or, told not to, hang up at once), from the
// source addresses in turn, on threads of their own. With enough of them the host's check budget
// is always spent.
class WrongCodeGuessers {
public:
    enum class Answer { awaited, notAwaited };

    WrongCodeGuessers(std::uint16_t port, std::string wrongCode, std::vector<std::string> sources,
                      std::size_t guessers, Answer answer = Answer::awaited)
        : m_port(port)
        , m_wrongCode(std::move(wrongCode))
        , m_sources(std::move(sources))
        , m_answer(answer)
    {
        for (std::size_t guesser = 0; guesser < guessers; ++guesser) {
            m_threads.emplace_back([this, guesser, guessers] { guess(guesser, guessers); });
        }
    }

    ~WrongCodeGuessers() { stop(); }

    void stop()
    {
        m_stopping = true;
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    // Wrong codes said, whether or not the host has answered them yet.
    std::size_t guessesMade() const { return m_guessesMade.load(); }

private:
    // Looks every few milliseconds: hundreds of guessers looking more often would take a small
    // machine's cores from the host, which is not what they stand for.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (m_stopping || std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    void guess(std::size_t first, std::size_t step)
    {
        for (std::size_t index = first; !m_stopping; index = (index + step) % m_sources.size()) {
            try {
                RawClient client(m_port, m_sources[index]);
                // Turned away, it is closed without a word, and tries again at once.
                waitUntil(
                    [&] {
                        return client.hasKeyShare() || client.hasWholeFrame() || client.hasEnded();
                    },
                    10s);
                if (!client.hasKeyShare()) {
                    continue;
                }
                client.sayHello(m_wrongCode);
                ++m_guessesMade;
                if (m_answer == Answer::awaited) {
                    waitUntil([&] { return client.hasWholeFrame() || client.isClosedByPeer(); },
                              15s);
                }
            } catch (const std::system_error&) {
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    std::uint16_t m_port;
    std::string m_wrongCode;
    std::vector<std::string> m_sources;
    Answer m_answer;
    std::atomic<bool> m_stopping = false;
    std::atomic<std::size_t> m_guessesMade = 0;
    std::vector<std::thread> m_threads;
};

} // namespace tablelinktest
