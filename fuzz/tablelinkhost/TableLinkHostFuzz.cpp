// A hosting table link on loopback, as a joining table or anything else that connects meets it:
// a connection that says hello with the host's code or none, then any bytes, frames in the clear
// and frames sealed under the connection's keys, cut anywhere, before it goes. Through every
// input the host keeps hosting on the same port with the same code, opens a session only for a
// connection that said hello with its code, and ends that session once the connection goes; and
// after whatever came before, a table with the code always pairs at once, whatever strangers of
// other addresses sent.
//
// The input: a byte of options (bit 0: say hello), then pieces: a byte of kind (raw bytes, or a
// sealed frame of the kind the byte names) and a text.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "TableLinkTestSupport.h"

#include "platform/core/MainActor.h"
#include "platform/session/TableLink.h"

#include "platform/json/Json.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

namespace {

using namespace platform::session;
using Session = std::shared_ptr<GroupSession>;

constexpr std::size_t maximumPieces = 16;
constexpr auto limit = std::chrono::seconds(20);
const std::string activityIdentifier = "com.example.table";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tablelinkhost: %s\n", what);
        std::abort();
    }
}

asio::awaitable<void> collect(AsyncStream<Session> stream,
                              std::shared_ptr<std::vector<Session>> log)
{
    while (std::optional<Session> session = co_await stream.next()) {
        log->push_back(*session);
    }
}

class Host {
public:
    bool start()
    {
        m_link.configure(HostConfiguration{});
        m_actor.spawn(collect(m_link.sessions(activityIdentifier), m_sessions));
        platform::json::Value encoded = platform::json::Value::object();
        encoded["seed"] = 1;
        const GroupActivityDescriptor activity{.activityIdentifier = activityIdentifier,
                                               .metadata = {.title = "Table",
                                                            .subtitle = "Two tables",
                                                            .type = ActivityType::playTogether},
                                               .encodedActivity = encoded};
        const auto activated = tablelinktest::runToEnd(m_actor, m_link.activate(activity));
        if (!activated || !*activated || !m_link.hosting()) {
            return false;
        }
        m_hosting = *m_link.hosting();
        return true;
    }

    void run(FuzzInput& input)
    {
        const bool greets = (input.byte() & 1) != 0;
        const std::size_t sessionsBefore = m_sessions->size();
        {
            // Strangers come from a group of addresses of their own: the wrong codes their bytes
            // may spell slow down their own group only, as the host means them to.
            tablelinktest::RawClient client(m_hosting.port, greets ? "127.0.0.1" : "127.0.1.1");
            if (greets) {
                check(pump([&] { return client.hasKeyShare(); }), "the host gave no key share");
                client.sayHello(m_hosting.pairingCode);
                check(pump([&] { return m_sessions->size() == sessionsBefore + 1; }),
                      "a table with the code did not pair");
            }
            for (std::size_t piece = 0; piece < maximumPieces && !input.isEmpty(); ++piece) {
                const std::uint8_t kind = input.byte();
                const std::string_view bytes = input.text(4096);
                try {
                    if (greets && kind < 128) {
                        client.writeSealed(kind % 8, bytes);
                    } else {
                        client.write(bytes);
                    }
                } catch (const std::system_error&) {
                    // The host has closed the connection: what it was sent ended it.
                    break;
                }
            }
            m_actor.runUntilIdle();
        }
        check(m_sessions->size() == sessionsBefore + (greets ? 1 : 0),
              "a session opened for a connection without the code");
        if (greets) {
            const Session session = m_sessions->back();
            check(pump([&] { return session->state() == GroupSessionState::invalidated; }),
                  "a session outlived its connection");
        }
        check(m_link.hosting() == m_hosting, "the host stopped hosting or changed its code");
    }

private:
    bool pump(const std::function<bool()>& condition) { return m_actor.runUntil(condition, limit); }

    platform::MainActor m_actor;
    TableLink m_link{m_actor};
    TableLinkHosting m_hosting;
    std::shared_ptr<std::vector<Session>> m_sessions = std::make_shared<std::vector<Session>>();
};

Host* host = nullptr;

} // namespace

// OpenSSL keeps the per-thread state it sets up in the link's I/O thread until the process
// ends, as scripts/sanitizer/lsan.supp says for the tests; runs by hand do without that file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libcrypto.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A write after the host hung up fails instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    static Host made;
    if (made.start()) {
        host = &made;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (host == nullptr) {
        return 0;
    }
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    host->run(input);
    return 0;
}
