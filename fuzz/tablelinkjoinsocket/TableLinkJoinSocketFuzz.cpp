// A joining table link, made afresh for each input, against a host that the input plays over a
// real loopback TCP connection. The host answers the connection with a key share under the
// joining table's code, with a key share of any bytes, or with any bytes at all; it checks the
// hello it gets, then announces a session sealed under the code's keys (of the joining table's
// game, of another game or of any identifier and number), seals a frame of any kind, refuses,
// or sends any bytes; once paired it sends messages sealed for the session or for another,
// replays one or sends any bytes, and hangs up. Only the link's public interface is used.
//
// Whatever the host does:
//   - the join ends, and within the time the host's steps take;
//   - it is activated exactly when the host checked the hello under the code and announced,
//     sealed, a session of the joining table's own game; the joining table then receives that
//     session, and none otherwise: a join that reports success brings the session to the game;
//   - a host that refuses in the clear is reported as refusing;
//   - the session receives exactly the messages sealed for its number, in order, and ends once
//     the host has hung up; a replayed sealed frame ends it.
//
// The input: a byte choosing the host's opening (its value modulo 3: an honest key share, one of
// any bytes, any bytes), then its answer to the hello and its events, a byte each with their
// arguments, as the code below reads them and make-seeds.py writes them.

#include "FuzzInput.h"
#include "FuzzKeys.h"
#include "TableLinkLoopback.h"

#include "platform/session/GroupSessionMessenger.h"
#include "platform/session/TableLink.h"
#include "platform/session/TableLinkHandshake.h"

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::session;
using namespace tablelinkloopback;

constexpr const char* target = "tablelinkjoinsocket";
const std::string ownGame = "com.example.table";
const std::string otherGame = "com.example.other";

void expect(bool condition, const char* what)
{
    check(condition, target, what);
}

// A listening socket on a loopback port of the system's choosing.
class Listener {
public:
    Listener()
        : m_descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        expect(::bind(m_descriptor, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                   ::listen(m_descriptor, 4) == 0 &&
                   ::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0,
               "no loopback port to host on");
        m_port = ntohs(address.sin_port);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { ::close(m_descriptor); }

    std::uint16_t port() const { return m_port; }

    // The joining table's connection, while the main actor runs its join.
    std::unique_ptr<Wire> accept()
    {
        std::unique_ptr<Wire> accepted;
        pumpUntil([&] {
            pollfd readable{m_descriptor, POLLIN, 0};
            if (::poll(&readable, 1, 0) == 1) {
                accepted =
                    std::make_unique<Wire>(::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC));
            }
            return accepted != nullptr;
        });
        return accepted;
    }

private:
    int m_descriptor;
    std::uint16_t m_port = 0;
};

class Run {
public:
    explicit Run(FuzzInput& input)
        : m_input(input)
        , m_joiner(actor())
        , m_sessions(std::make_shared<SessionLog>())
        , m_result(std::make_shared<std::optional<TableLinkActivation>>())
    {
    }

    void play()
    {
        m_joiner.configure(JoinConfiguration{.address = "127.0.0.1",
                                             .port = m_listener.port(),
                                             .pairingCode = std::string(tablelinkfuzz::code)});
        actor().spawn(collectSessions(m_joiner.sessions(ownGame), m_sessions));
        actor().spawn(store(m_joiner.activate(activity(ownGame)), m_result));
        m_wire = m_listener.accept();
        expect(m_wire != nullptr, "the joining table did not connect");

        bool mayPair = false;
        bool refusedInTheClear = false;
        switch (m_input.byte() % 3) {
        case 0:
            mayPair = answerHonestly(refusedInTheClear);
            break;
        case 1:
            m_wire->write(*encodeFrame(FrameKind::keyShare, m_input.text(256)));
            m_wire->write(m_input.text(4096));
            break;
        default:
            m_wire->write(m_input.text(4096));
            break;
        }
        if (!mayPair) {
            m_wire.reset();
        }
        expect(pumpUntil([&] { return m_result->has_value(); }), "the join never ended");
        const TableLinkActivation& activation = **m_result;
        expect(activation.succeeded() == mayPair,
               mayPair ? "a host that announced the game's session was not joined"
                       : "a join succeeded without a session of the game");
        if (refusedInTheClear) {
            expect(activation.outcome == TableLinkOutcome::refused,
                   "a host that refused was not reported as refusing");
        }
        if (mayPair) {
            playSession();
        } else {
            actor().runUntilIdle();
            expect(m_sessions->sessions.empty(), "a join that failed brought a session");
        }
    }

private:
    // Whether the host announced the game's session; `refused` when it refused in the clear.
    bool answerHonestly(bool& refused)
    {
        const std::optional<KeyPair> hostKey =
            KeyPair::fromScalar(LinkSide::host, tablelinkfuzz::code, tablelinkfuzz::sessionId,
                                tablelinkfuzz::hostScalar);
        expect(hostKey.has_value(), "the host's fixed key makes no share");
        m_wire->write(*encodeFrame(FrameKind::keyShare, hostKey->keySharePayload()));
        std::string whole;
        expect(m_wire->readFrame(whole) == Read::frame, "the joining table sent no hello");
        const std::optional<Frame> hello = frameOf(whole);
        expect(hello.has_value(), "the joining table's hello is no frame");
        HelloOutcome checked = checkHello(*hello, *hostKey);
        expect(checked.check == HelloCheck::pairingCodeMatches && checked.seal,
               "the joining table's hello is not of its code");
        m_seal.emplace(std::move(*checked.seal));

        switch (m_input.byte() % 5) {
        case 0:
            m_sessionNumber = m_input.integer<std::uint32_t>();
            return announce(ownGame);
        case 1:
            m_sessionNumber = m_input.integer<std::uint32_t>();
            return announce(otherGame);
        case 2: {
            m_sessionNumber = m_input.integer<std::uint32_t>();
            return announce(std::string(m_input.text(64)));
        }
        case 3: {
            const auto kind = static_cast<FrameKind>(m_input.byte());
            const std::string payload(m_input.text(4096));
            m_wire->write(*m_seal->seal(kind, payload));
            const std::optional<SessionAnnouncement> announcement =
                kind == FrameKind::session ? decodeSessionAnnouncement(payload) : std::nullopt;
            m_sessionNumber = announcement ? announcement->sessionNumber : 0;
            m_announced = announcement ? announcement->activity : GroupActivityDescriptor{};
            return announcement && announcement->activity.activityIdentifier == ownGame;
        }
        default:
            m_wire->write(*encodeFrame(FrameKind::refused, ""));
            refused = true;
            return false;
        }
    }

    bool announce(const std::string& game)
    {
        m_announced = activity(game);
        const std::optional<std::string> payload =
            encodeSessionAnnouncement({m_sessionNumber, m_announced});
        if (!payload) {
            return false;
        }
        m_wire->write(*m_seal->seal(FrameKind::session, *payload));
        return game == ownGame;
    }

    void playSession()
    {
        expect(pumpUntil([&] { return m_sessions->sessions.size() == 1; }),
               "a join that succeeded brought no session");
        const std::shared_ptr<GroupSession> session = m_sessions->sessions.front();
        expect(session->activity() == m_announced, "the session is not of the host's activity");
        session->join();
        GroupSessionMessenger messenger(session);
        const auto received = std::make_shared<MessageLog>();
        actor().spawn(collectMessages(messenger.messages(), received));

        const std::vector<std::string> expected = playSealedEvents(
            m_input, *m_wire, *m_seal, m_sessionNumber, 4,
            [&](std::uint8_t) { m_wire->write(m_input.text(4096)); }, target);
        m_wire.reset();
        expectSessionEnd(*session, *received, expected, target);
    }

    FuzzInput& m_input;
    Listener m_listener;
    TableLink m_joiner;
    std::shared_ptr<SessionLog> m_sessions;
    std::shared_ptr<std::optional<TableLinkActivation>> m_result;
    std::unique_ptr<Wire> m_wire;
    std::optional<FrameSeal> m_seal;
    std::uint32_t m_sessionNumber = 0;
    GroupActivityDescriptor m_announced;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    {
        Run run(input);
        run.play();
    }
    // The link's streams end with it; what they still had to deliver runs now.
    actor().runUntilIdle();
    return 0;
}
