// A hosting table link, made afresh for each input and listening on loopback, and a joining
// table whose part the input plays over a real TCP connection: it reads the host's key share,
// then answers with the hello of the host's code, of another code, or with any bytes; once
// paired it sends messages sealed for the host's session or for another, replays one, sends
// any bytes or a sealed frame of any kind, and hangs up. Only the link's public interface is
// used, so the host's listener, admission, socket reader and frame handling are those the game
// runs.
//
// Whatever the input:
//   - the host's first frame is a key share;
//   - the hello of its code pairs: the host answers with its session sealed under the keys of
//     that code, and its own table receives that session;
//   - the hello of another code is refused in the clear, counted once, and pairs nothing;
//     bytes that are no hello pair nothing either;
//   - the host's session receives exactly the messages sealed for it, in order, however the
//     joining table goes on, and ends once that table has hung up; a replayed sealed frame
//     ends the connection.
//
// The input: a byte choosing the hello (its value modulo 3: the code's, another code's, any
// bytes given as a 16-bit count and the bytes), then events of a byte each and their arguments,
// as step() reads them and make-seeds.py writes them.

#include "FuzzInput.h"
#include "TableLinkLoopback.h"

#include "platform/session/GroupSessionMessenger.h"
#include "platform/session/TableLink.h"
#include "platform/session/TableLinkHandshake.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::session;
using namespace tablelinkloopback;

constexpr const char* target = "tablelinkhostsocket";
const std::string activityIdentifier = "com.example.table";

void expect(bool condition, const char* what)
{
    check(condition, target, what);
}

class Run {
public:
    explicit Run(FuzzInput& input)
        : m_input(input)
        , m_host(actor())
        , m_sessions(std::make_shared<SessionLog>())
    {
    }

    void play()
    {
        m_host.configure(HostConfiguration{});
        actor().spawn(collectSessions(m_host.sessions(activityIdentifier), m_sessions));
        const std::optional<TableLinkActivation> hosting =
            runToEnd(m_host.activate(activity(activityIdentifier)));
        expect(hosting && hosting->succeeded(), "the host did not listen");
        expect(pumpUntil([&] { return m_host.hosting().has_value(); }),
               "the host did not say where it listens");
        m_wire = Wire::connectTo(m_host.hosting()->port);
        expect(m_wire != nullptr, "nothing listens on the host's port");

        std::string whole;
        expect(m_wire->readFrame(whole) == Read::frame, "the host sent no first frame");
        const std::optional<Frame> keyShare = frameOf(whole);
        expect(keyShare && keyShare->kind == FrameKind::keyShare &&
                   decodeHostKeyShare(keyShare->payload).has_value(),
               "the host's first frame is no key share");

        switch (m_input.byte() % 3) {
        case 0:
            pairWith(*keyShare);
            return;
        case 1:
            offerWrongCode(*keyShare);
            return;
        default:
            sendAnyHello();
            return;
        }
    }

private:
    void pairWith(const Frame& keyShare)
    {
        std::optional<Greeting> greeting = greetHost(keyShare, m_host.hosting()->pairingCode);
        expect(greeting.has_value(), "the host's key share could not be answered");
        expect(m_wire->write(*encodeFrame(FrameKind::hello, greeting->helloPayload)),
               "the host hung up before the hello");
        std::string whole;
        expect(m_wire->readFrame(whole) == Read::frame, "the host did not answer the right code");
        const std::optional<Frame> sealed = frameOf(whole);
        const std::optional<Frame> opened = sealed && sealed->kind == FrameKind::sealed
                                                ? greeting->seal.open(*sealed)
                                                : std::nullopt;
        const std::optional<SessionAnnouncement> announcement =
            opened && opened->kind == FrameKind::session
                ? decodeSessionAnnouncement(opened->payload)
                : std::nullopt;
        expect(announcement && announcement->activity == activity(activityIdentifier),
               "the host did not announce its session, sealed under the code's keys");

        expect(pumpUntil([&] { return m_sessions->sessions.size() == 1; }),
               "the host's own table did not receive its session");
        const std::shared_ptr<GroupSession> session = m_sessions->sessions.front();
        session->join();
        GroupSessionMessenger messenger(session);
        const auto received = std::make_shared<MessageLog>();
        actor().spawn(collectMessages(messenger.messages(), received));

        const std::vector<std::string> expected = playSealedEvents(
            m_input, *m_wire, greeting->seal, announcement->sessionNumber, 5,
            [&](std::uint8_t kind) {
                if (kind == 3) {
                    m_wire->write(m_input.text(4096));
                    return;
                }
                const auto innerKind = static_cast<FrameKind>(m_input.byte());
                m_wire->write(*greeting->seal.seal(innerKind, m_input.text(1024)));
            },
            target);
        m_wire->finishWriting();
        expect(m_wire->closesWithin(patience), "the host kept the connection of a table gone");
        expectSessionEnd(*session, *received, expected, target);
    }

    void offerWrongCode(const Frame& keyShare)
    {
        std::string otherCode = m_host.hosting()->pairingCode;
        otherCode.back() = otherCode.back() == 'Z' ? 'Y' : 'Z';
        const std::optional<Greeting> greeting = greetHost(keyShare, otherCode);
        expect(greeting.has_value(), "the host's key share could not be answered");
        m_wire->write(*encodeFrame(FrameKind::hello, greeting->helloPayload));
        std::string whole;
        expect(m_wire->readFrame(whole) == Read::frame, "the host did not answer a wrong code");
        const std::optional<Frame> answer = frameOf(whole);
        expect(answer && answer->kind == FrameKind::refused, "a wrong code was not refused");
        expect(m_wire->closesWithin(patience), "the host kept a table with a wrong code");
        expect(m_host.wrongCodesHeard() == 1, "a wrong code was not counted once");
        expectNoSession();
    }

    void sendAnyHello()
    {
        m_wire->write(m_input.text(4096));
        m_wire->finishWriting();
        expect(m_wire->closesWithin(patience), "the host kept a table that said no hello");
        expectNoSession();
    }

    void expectNoSession()
    {
        actor().runUntilIdle();
        expect(m_sessions->sessions.empty(), "a table without the code paired");
    }

    FuzzInput& m_input;
    TableLink m_host;
    std::shared_ptr<SessionLog> m_sessions;
    std::unique_ptr<Wire> m_wire;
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
