// A hosting table's pairing and paired link without sockets or threads, on a clock of the
// input's own: the admission with its key shares and hello checks (TableLinkAdmission.h), the
// paired connection's handling of each frame read (TableLinkConnection::receive), what its frames
// mean (TableLinkPeer.h) and the sessions they reach (TableLinkSessions.h). Each input is a fresh
// host. Connections arrive from addresses of the input's choosing, are served key shares and
// checks as the budgets allow, answer with a hello under the host's code, under another, for
// another connection's key share, with any frame or not at all, hang up or pass their deadlines.
// The paired table sends any bytes, cut anywhere, frames sealed under its keys among them, and
// replays; the host begins new sessions. Every byte the other tables send comes from the input.
//
// Whatever the input:
//   - a connection is refused while a table is paired;
//   - the admission holds exactly the connections not yet paired, refused, displaced or dropped,
//     and serves each turn to one that waits for it;
//   - only a hello made under the host's code for the key share of its own connection pairs;
//     the wrong codes heard grow by at most one a check and not for one that paired, and no
//     address is refused unheard while no table is paired, whatever it offered before;
//   - a session opens only for a host's announcement over the paired connection, replacing the
//     one before, and receives exactly the messages the paired table sealed for its number, in
//     order, and ends once its connection goes; a sealed frame other than the paired table's
//     next (changed, replayed, out of order) ends the connection, and that next one never does;
//   - after whatever came before, a table with the code pairs within its deadlines, in a group
//     of its own or in a /24 the strangers share.
//
// The input: a sequence of events, each a byte naming it and then its arguments, as step() reads
// them and make-seeds.py lists them.

#include "FuzzInput.h"
#include "SmallQuarantine.h"
#include "FuzzKeys.h"

#include "GroupSessionCore.h"
#include "TableLinkAdmission.h"
#include "TableLinkConnection.h"
#include "TableLinkPeer.h"
#include "TableLinkSessions.h"

#include "platform/core/MainActor.h"
#include "platform/json/Json.h"
#include "platform/session/TableLinkHandshake.h"

#include <asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace platform::session;
using Clock = AdmissionClock;
using Turn = TableLinkAdmission::Turn;

// Enough for crowds that fill every slot, or a session at full length, in a short run. Fewer
// messages than a session buffers, so that what it received can be read once the run is over.
constexpr std::size_t maximumEvents = 128;
static_assert(maximumEvents <= GroupSessionCore::inboundCapacity);
// A full table and a group's worth of newcomers that displace: each newcomer to a full table
// costs the host a look at every slot, which a crowd without end would spend a run on. The
// admission's own target takes full tables further.
constexpr std::size_t maximumArrivals = maxPendingConnections + maxPendingPerGroup;
constexpr std::size_t hostKeyCount = 4;
const std::string activityIdentifier = "com.example.table";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tablelinkhost: %s\n", what);
        std::abort();
    }
}

// The host's key shares and the joining table's answers to each, made once: a run costs only
// the checks of its hellos, as a host's does.
struct Keys {
    std::vector<KeyPair> host;
    std::vector<KeyPair> joiner;
    std::vector<std::string> rightHello;
    std::vector<std::string> wrongHello;
};

Keys makeKeys()
{
    Keys keys;
    for (std::size_t index = 0; index < hostKeyCount; ++index) {
        SessionId sessionId = tablelinkfuzz::sessionId;
        sessionId[0] = static_cast<unsigned char>(index);
        keys.host.push_back(*KeyPair::fromScalar(LinkSide::host, tablelinkfuzz::code, sessionId,
                                                 tablelinkfuzz::hostScalar));
        keys.joiner.push_back(*KeyPair::fromScalar(LinkSide::joiner, tablelinkfuzz::code, sessionId,
                                                   tablelinkfuzz::joinerScalar));
        const Frame share{FrameKind::keyShare, keys.host.back().keySharePayload()};
        keys.rightHello.push_back(
            greetHost(share, tablelinkfuzz::code, tablelinkfuzz::joinerScalar)->helloPayload);
        keys.wrongHello.push_back(
            greetHost(share, tablelinkfuzz::otherCode, tablelinkfuzz::joinerScalar)->helloPayload);
    }
    return keys;
}

const Keys& keys()
{
    static const Keys made = makeKeys();
    return made;
}

GroupActivityDescriptor activity()
{
    platform::json::Value encoded = platform::json::Value::object();
    encoded["seed"] = 1;
    return {.activityIdentifier = activityIdentifier,
            .metadata = {.title = "Table",
                         .subtitle = "Two tables",
                         .type = ActivityType::playTogether},
            .encodedActivity = encoded};
}

// Few enough addresses that they meet again, in groups of a few; the final table's group is
// none of them.
asio::ip::address addressOf(std::uint8_t group, std::uint8_t host)
{
    if ((group & 0x80) != 0) {
        asio::ip::address_v6::bytes_type bytes{0x20, 0x01, 0x0d, 0xb8};
        bytes[7] = static_cast<unsigned char>(group & 0x0f);
        bytes[15] = host;
        return asio::ip::make_address_v6(bytes);
    }
    return asio::ip::make_address_v4(
        asio::ip::address_v4::bytes_type{10, 0, static_cast<unsigned char>(group), host});
}

asio::ip::address addressFrom(FuzzInput& input)
{
    const std::uint8_t group = input.byte();
    return addressOf(group, input.byte());
}

asio::awaitable<void> collect(AsyncStream<std::string> stream,
                              std::shared_ptr<std::vector<std::string>> log)
{
    while (std::optional<std::string> value = co_await stream.next()) {
        log->push_back(std::move(*value));
    }
}

platform::MainActor& actor()
{
    static platform::MainActor made;
    return made;
}

// The connections' sockets are never opened: frames reach them through receive().
asio::io_context& io()
{
    static asio::io_context made;
    return made;
}

enum class Phase { waitingForKeyShare, answering, waitingForCheck };
enum class Hello { right, wrongCode, otherKeyShare, other };

struct Waiting {
    asio::ip::address address;
    Phase phase = Phase::waitingForKeyShare;
    Clock::time_point deadline;
    std::size_t hostKey = 0;
    Hello hello = Hello::other;
};

// The paired table's end: its seal, the bytes on their way to the host and the frames it sealed,
// in order; the host opens only the next of those.
struct Partner {
    struct Sealed {
        std::string bytes;
        Frame inner;
    };

    std::shared_ptr<TableLinkConnection> connection;
    std::size_t hostKey = 0;
    // Made when it first seals: most runs never need it.
    std::optional<FrameSeal> seal;
    std::string pending;
    std::uint64_t skipping = 0;
    std::vector<Sealed> sealed;
    std::size_t openedCount = 0;
};

// One session as the host began it, and what it must receive.
struct Begun {
    std::shared_ptr<GroupSessionCore> core;
    std::vector<std::string> expected;
    std::shared_ptr<std::vector<std::string>> received;
};

class Host {
public:
    Host()
        : m_admission(m_now)
        , m_sessions(actor())
    {
    }

    ~Host()
    {
        m_sessions.close();
        actor().runUntilIdle();
    }

    void run(FuzzInput& input)
    {
        for (std::size_t event = 0; event < maximumEvents && !input.isEmpty(); ++event) {
            step(input);
            check(m_admission.waitingCount() == m_waiting.size(),
                  "the admission holds other connections than those that wait");
        }
        endLink();
        checkSessions();
        pairTable(hasRoomInSharedGroup() ? sharedGroupAddress
                                         : asio::ip::make_address("192.0.2.1"));
    }

    // Whether the final table may share the strangers' first /24.
    bool sharesGroup = false;

private:
    bool isPaired() const { return m_partner && m_partner->connection->isOpen(); }

    void step(FuzzInput& input)
    {
        switch (input.byte() % 10) {
        case 0:
            arriveFrom(addressFrom(input));
            return;
        case 1:
            advance(std::chrono::milliseconds(input.integer<std::uint16_t>()));
            return;
        case 2:
            giveKeyShare();
            return;
        case 3:
            answer(input);
            return;
        case 4:
            checkHello();
            return;
        case 5:
            sendSealed(input);
            return;
        case 6:
            sendRaw(input.text(4096));
            return;
        case 7:
            announce();
            return;
        case 8:
            replay();
            return;
        default:
            crowd(input);
            return;
        }
    }

    // Many connections at once, eight to a group, as a flood comes.
    void crowd(FuzzInput& input)
    {
        const std::uint8_t group = input.byte();
        const std::uint8_t host = input.byte();
        const unsigned count = input.byte() % 16U + 1;
        for (unsigned index = 0; index < count; ++index) {
            arriveFrom(
                addressOf(static_cast<std::uint8_t>((group & 0x80) | ((group + index / 8) & 0x7f)),
                          static_cast<std::uint8_t>(host + index)));
        }
    }

    void arriveFrom(const asio::ip::address& address)
    {
        if (m_arrivals < maximumArrivals) {
            ++m_arrivals;
            arrive(address);
        }
    }

    TableLinkAdmission::Arrival arrive(const asio::ip::address& address)
    {
        const TableLinkAdmission::Arrival arrival = m_admission.arrive(address, m_now, isPaired());
        check(!isPaired() || arrival.welcome == TableLinkAdmission::Welcome::refused,
              "a connection was heard while a table is paired");
        if (arrival.displaced) {
            check(m_waiting.erase(*arrival.displaced) == 1, "a connection not held was displaced");
        }
        if (arrival.welcome == TableLinkAdmission::Welcome::admitted) {
            check(!m_waiting.contains(arrival.ticket), "a ticket was handed out twice");
            m_waiting[arrival.ticket] = {.address = address,
                                         .phase = Phase::waitingForKeyShare,
                                         .deadline = m_now + keyShareWaitLimit,
                                         .hostKey = arrival.ticket % hostKeyCount,
                                         .hello = Hello::other};
        }
        return arrival;
    }

    void advance(Clock::duration duration)
    {
        m_now += duration;
        std::erase_if(m_waiting, [this](const auto& entry) {
            if (entry.second.deadline > m_now) {
                return false;
            }
            m_admission.drop(entry.first);
            return true;
        });
    }

    // The ticket whose turn has come, checked to be one that waits for it.
    std::optional<AdmissionTicket> takeTurn(Turn turn, Phase phase)
    {
        const std::optional<AdmissionTicket> ticket = m_admission.takeTurn(turn, m_now);
        if (ticket) {
            const auto found = m_waiting.find(*ticket);
            check(found != m_waiting.end() && found->second.phase == phase,
                  "a turn went to a connection that does not wait for it");
        }
        return ticket;
    }

    std::optional<AdmissionTicket> giveKeyShare()
    {
        const std::optional<AdmissionTicket> ticket =
            takeTurn(Turn::keyShare, Phase::waitingForKeyShare);
        if (ticket) {
            Waiting& waiting = m_waiting.at(*ticket);
            m_admission.keyShareSent(*ticket, keys().host[waiting.hostKey]);
            waiting.phase = Phase::answering;
            waiting.deadline = m_now + helloTimeout;
        }
        return ticket;
    }

    void answer(FuzzInput& input)
    {
        std::vector<AdmissionTicket> answering;
        for (const auto& [ticket, waiting] : m_waiting) {
            if (waiting.phase == Phase::answering) {
                answering.push_back(ticket);
            }
        }
        const std::uint8_t choice = input.byte();
        const std::uint8_t what = input.byte();
        if (answering.empty()) {
            return;
        }
        const AdmissionTicket ticket = answering[choice % answering.size()];
        Waiting& waiting = m_waiting.at(ticket);
        const std::size_t otherKey = (waiting.hostKey + 1) % hostKeyCount;
        switch (what % 5) {
        case 0:
            hear(ticket, Frame{FrameKind::hello, keys().rightHello[waiting.hostKey]}, Hello::right);
            return;
        case 1:
            hear(ticket, Frame{FrameKind::hello, keys().wrongHello[waiting.hostKey]},
                 Hello::wrongCode);
            return;
        case 2:
            hear(ticket, Frame{FrameKind::hello, keys().rightHello[otherKey]},
                 Hello::otherKeyShare);
            return;
        case 3:
            hearBytes(ticket, input.text(4096));
            return;
        default:
            // It hung up.
            m_admission.drop(ticket);
            m_waiting.erase(ticket);
            return;
        }
    }

    // A first frame as the socket reader takes it: an empty or oversize one is no frame, and a
    // stream that ends within the frame is a connection that closed.
    void hearBytes(AdmissionTicket ticket, std::string_view bytes)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        if (bytes.size() < frameHeaderLength) {
            m_admission.drop(ticket);
            m_waiting.erase(ticket);
            return;
        }
        const FrameHeader header = decodeFrameHeader(
            std::span<const unsigned char, frameHeaderLength>(data, frameHeaderLength));
        if (header.body != FrameBody::readable) {
            hear(ticket, std::nullopt, Hello::other);
            return;
        }
        if (bytes.size() - frameHeaderLength < header.length) {
            m_admission.drop(ticket);
            m_waiting.erase(ticket);
            return;
        }
        hear(ticket, decodeFrameBody(bytes.substr(frameHeaderLength, header.length)), Hello::other);
    }

    void hear(AdmissionTicket ticket, std::optional<Frame> frame, Hello hello)
    {
        const bool isHello = frame && frame->kind == FrameKind::hello;
        if (!m_admission.hearFirstFrame(ticket, std::move(frame), m_now)) {
            m_waiting.erase(ticket);
            return;
        }
        check(isHello, "a first frame that is no hello waits for its check");
        Waiting& waiting = m_waiting.at(ticket);
        waiting.phase = Phase::waitingForCheck;
        waiting.deadline = m_now + checkWaitLimit;
        waiting.hello = hello;
    }

    // The ticket checked, and whether it paired.
    std::optional<std::pair<AdmissionTicket, bool>> checkHello()
    {
        const std::optional<AdmissionTicket> ticket =
            takeTurn(Turn::helloCheck, Phase::waitingForCheck);
        if (!ticket) {
            return std::nullopt;
        }
        const Waiting waiting = m_waiting.at(*ticket);
        m_waiting.erase(*ticket);
        const bool wasPaired = isPaired();
        const std::uint64_t wrongBefore = m_admission.wrongCodesHeard();
        std::optional<FrameSeal> seal = m_admission.checkHello(*ticket, wasPaired);
        const std::uint64_t wrongAfter = m_admission.wrongCodesHeard();
        check(wrongAfter - wrongBefore <= (seal ? 0U : 1U), "wrong codes miscounted");
        if (seal) {
            check(waiting.hello == Hello::right && !wasPaired,
                  "a hello without the code for its own key share paired");
            pair(std::move(*seal), waiting.hostKey);
            return std::pair(*ticket, true);
        }
        if (!isPaired() && m_arrivals < maximumArrivals) {
            ++m_arrivals;
            check(arrive(waiting.address).welcome != TableLinkAdmission::Welcome::refused,
                  "an address that did not pair is refused unheard");
        }
        return std::pair(*ticket, false);
    }

    void pair(FrameSeal seal, std::size_t hostKey)
    {
        m_partner.emplace();
        m_partner->hostKey = hostKey;
        auto connection =
            std::make_shared<TableLinkConnection>(asio::ip::tcp::socket(io()), std::move(seal));
        const std::weak_ptr<TableLinkConnection> weakConnection = connection;
        connection->attach(
            [this, weakConnection](Frame frame) { deliver(frame, weakConnection.lock()); },
            [this, weakConnection] { m_sessions.end(weakConnection.lock()); });
        m_partner->connection = std::move(connection);
        announce();
    }

    // What the link does with a frame that opened, as the paired table's.
    void deliver(const Frame& frame, const std::shared_ptr<TableLinkConnection>& from)
    {
        const PeerFrameMeaning meaning = meaningOf(frame, LinkSide::joiner);
        check(!std::holds_alternative<SessionAnnouncement>(meaning),
              "the joining table began a session");
        if (const auto* message = std::get_if<MessagePayload>(&meaning)) {
            m_sessions.receive(message->sessionNumber, std::string(message->data), from);
        }
    }

    void announce()
    {
        if (!isPaired()) {
            return;
        }
        const std::shared_ptr<GroupSessionCore> before = m_sessions.current();
        m_sessions.begin(++m_sessionCounter, activity(), m_partner->connection, nullptr);
        const std::shared_ptr<GroupSessionCore>& core = m_sessions.current();
        check(core && core != before && core->sessionNumber == m_sessionCounter,
              "the host's announcement began no session");
        check(!before || before->state == GroupSessionState::invalidated,
              "a replaced session lives on");
        auto received = std::make_shared<std::vector<std::string>>();
        actor().spawn(collect(core->inbound, received));
        m_begun.push_back({core, {}, received});
    }

    void sendSealed(FuzzInput& input)
    {
        const std::uint8_t kind = input.byte();
        const bool isMessage = (kind & 0x80) == 0;
        const std::uint32_t sessionNumber =
            (kind & 0x40) == 0 ? m_sessionCounter : input.integer<std::uint32_t>();
        const std::string_view data = input.text(4096);
        if (!m_partner) {
            return;
        }
        const Frame inner{isMessage ? FrameKind::message : static_cast<FrameKind>(kind % 8),
                          isMessage ? encodeMessagePayload(sessionNumber, data)
                                    : std::string(data)};
        const std::optional<std::string> sealed =
            sealOf(*m_partner).seal(inner.kind, inner.payload);
        if (!sealed) {
            return;
        }
        m_partner->sealed.push_back({*sealed, inner});
        sendRaw(*sealed);
    }

    static FrameSeal& sealOf(Partner& partner)
    {
        if (!partner.seal) {
            partner.seal = FrameSeal::derive(keys().joiner[partner.hostKey],
                                             keys().host[partner.hostKey].publicShare());
            check(partner.seal.has_value(), "the joining table could not answer the key share");
            // Its hello carried its first sealed frame, the proof of the code.
            partner.seal->seal(FrameKind::hello, {});
        }
        return *partner.seal;
    }

    void replay()
    {
        if (m_partner && !m_partner->sealed.empty()) {
            sendRaw(std::string(m_partner->sealed.back().bytes));
        }
    }

    // The bytes reach the host as its socket reader takes them: empty frames and the bodies of
    // oversize ones are skipped, and a frame is read once whole.
    void sendRaw(std::string_view bytes)
    {
        if (!m_partner) {
            return;
        }
        Partner& partner = *m_partner;
        partner.pending.append(bytes);
        while (partner.connection->isOpen()) {
            const std::uint64_t skipped =
                std::min<std::uint64_t>(partner.skipping, partner.pending.size());
            partner.pending.erase(0, static_cast<std::size_t>(skipped));
            partner.skipping -= skipped;
            if (partner.skipping > 0 || partner.pending.size() < frameHeaderLength) {
                return;
            }
            const FrameHeader header =
                decodeFrameHeader(std::span<const unsigned char, frameHeaderLength>(
                    reinterpret_cast<const unsigned char*>(partner.pending.data()),
                    frameHeaderLength));
            if (header.body != FrameBody::readable) {
                partner.pending.erase(0, frameHeaderLength);
                partner.skipping = header.body == FrameBody::oversize ? header.length : 0;
                continue;
            }
            if (partner.pending.size() < frameHeaderLength + header.length) {
                return;
            }
            receive(partner, frameHeaderLength + header.length);
        }
    }

    void receive(Partner& partner, std::size_t length)
    {
        const std::string whole = partner.pending.substr(0, length);
        // Its own next frame, whole, wherever it stands in the stream.
        const bool isOwn = partner.openedCount < partner.sealed.size() &&
                           partner.sealed[partner.openedCount].bytes == whole;
        if (isOwn) {
            expect(partner.sealed[partner.openedCount++].inner);
        }
        partner.pending.erase(0, length);
        const std::optional<Frame> frame =
            decodeFrameBody(std::string_view(whole).substr(frameHeaderLength));
        check(frame.has_value(), "a readable frame did not decode");
        partner.connection->receive(*frame);
        if (frame->kind == FrameKind::sealed) {
            check(partner.connection->isOpen() == isOwn,
                  "the table's next sealed frame ended the connection, or another did not");
        }
    }

    // What the paired table sealed: a message for the current session must reach it.
    void expect(const Frame& inner)
    {
        const std::optional<MessagePayload> message =
            inner.kind == FrameKind::message ? decodeMessagePayload(inner.payload) : std::nullopt;
        const std::shared_ptr<GroupSessionCore>& core = m_sessions.current();
        if (message && core && message->sessionNumber == core->sessionNumber) {
            check(m_begun.back().core == core, "a session began that the host did not begin");
            m_begun.back().expected.emplace_back(message->data);
        }
    }

    void endLink()
    {
        if (m_partner) {
            // It hung up.
            m_partner->connection->close();
            m_sessions.end(m_partner->connection);
            m_partner.reset();
        }
        actor().runUntilIdle();
    }

    void checkSessions()
    {
        for (const Begun& begun : m_begun) {
            check(begun.core->state == GroupSessionState::invalidated,
                  "a session outlived its connection");
            check(*begun.received == begun.expected,
                  "a session received other messages than its table sealed for it");
        }
    }

    // An address of the strangers' first /24 that none of them has; with room there, a table at
    // it is as sure to pair as one at a network of its own. Without room, strangers that never
    // knocked before are as good as it, and keep their places.
    inline static const asio::ip::address sharedGroupAddress =
        asio::ip::make_address("::ffff:10.0.0.1");

    bool hasRoomInSharedGroup() const
    {
        const asio::ip::address group = sourceGroup(sharedGroupAddress);
        const auto inGroup = std::ranges::count_if(m_waiting, [&](const auto& entry) {
            return sourceGroup(entry.second.address) == group;
        });
        return sharesGroup && static_cast<std::size_t>(inGroup) < maxPendingPerGroup &&
               m_waiting.size() < maxPendingConnections;
    }

    // A table with the code pairs within its deadlines whatever strangers wait with it, from a
    // group never heard or from an address of its own in the strangers' first /24; those holding
    // the code hang up first.
    void pairTable(const asio::ip::address& address)
    {
        std::erase_if(m_waiting, [this](const auto& entry) {
            if (entry.second.hello != Hello::right) {
                return false;
            }
            m_admission.drop(entry.first);
            return true;
        });
        const TableLinkAdmission::Arrival arrival = arrive(address);
        check(arrival.welcome == TableLinkAdmission::Welcome::admitted,
              "a table at a new address was not admitted");
        serveUntil(Turn::keyShare, arrival.ticket);
        const std::size_t hostKey = m_waiting.at(arrival.ticket).hostKey;
        hear(arrival.ticket, Frame{FrameKind::hello, keys().rightHello[hostKey]}, Hello::right);
        check(m_waiting.contains(arrival.ticket), "the table's hello was turned down unheard");
        serveUntil(Turn::helloCheck, arrival.ticket);
        check(isPaired(), "a table with the code did not pair");
        endLink();
    }

    // Serves turns, the clock going from one to the next, until `ticket`'s comes; within its
    // deadline, which the strangers served before it, silent, do not move.
    void serveUntil(Turn turn, AdmissionTicket ticket)
    {
        for (;;) {
            check(m_waiting.contains(ticket), "a table with the code passed its deadline");
            const std::optional<std::pair<AdmissionTicket, bool>> served =
                turn == Turn::keyShare ? keyShareServed() : checkHello();
            if (served && served->first == ticket) {
                return;
            }
            if (!served) {
                const Clock::time_point next = m_admission.nextTurnAt(turn, m_now);
                check(next != Clock::time_point::max(), "a waiting table is in no queue");
                advance(std::max(next - m_now, Clock::duration(1)));
            }
        }
    }

    std::optional<std::pair<AdmissionTicket, bool>> keyShareServed()
    {
        if (const std::optional<AdmissionTicket> ticket = giveKeyShare()) {
            return std::pair(*ticket, false);
        }
        return std::nullopt;
    }

    Clock::time_point m_now = Clock::time_point(std::chrono::hours(1));
    TableLinkAdmission m_admission;
    TableLinkSessions m_sessions;
    std::map<AdmissionTicket, Waiting> m_waiting;
    std::optional<Partner> m_partner;
    std::uint32_t m_sessionCounter = 0;
    std::vector<Begun> m_begun;
    std::size_t m_arrivals = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    Host host;
    // The last byte chooses, without changing what the steps read.
    host.sharesGroup = size > 0 && (data[size - 1] & 1) != 0;
    host.run(input);
    return 0;
}
