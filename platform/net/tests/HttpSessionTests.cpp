/*
 * Drives HttpSession end to end against httplib servers on loopback ports. Each test registers
 * routes, starts the server, sends through a session and waits on a CompletionProbe's futures for
 * the status the completion reports. The fixture keeps proxy variables unset and holds a Gate that
 * handlers block on. TearDown opens the gate before stopping the server, so a handler still held
 * returns and the server thread can be joined. Every wait is bounded by patience, so a fault fails
 * a test rather than hanging it.
 */
#include "platform/net/HttpSession.h"

#include "ProxyFreeEnvironment.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::net::HttpCompletion;
using platform::net::HttpRequest;
using platform::net::HttpSession;

constexpr auto patience = 60s;

// Hands out a completion and the future that its outcome arrives on.
struct CompletionProbe {
    // Both promises sit behind shared pointers, so a completion that outlives the probe still
    // keeps them alive.
    std::shared_ptr<std::promise<std::optional<int>>> promise =
        std::make_shared<std::promise<std::optional<int>>>();
    std::future<std::optional<int>> outcome = promise->get_future();
    std::shared_ptr<std::promise<std::thread::id>> threadPromise =
        std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> thread = threadPromise->get_future();

    HttpCompletion completion() const
    {
        return [promise = promise, threadPromise = threadPromise](std::optional<int> statusCode) {
            // The thread id is set before the status, so once outcome is ready a test can read
            // thread without blocking.
            threadPromise->set_value(std::this_thread::get_id());
            promise->set_value(statusCode);
        };
    }

    // True once the completion has run, at most patience later; the outcome itself is left for the
    // test to read.
    bool arrives() { return outcome.wait_for(patience) == std::future_status::ready; }
};

// An HTTP server on an ephemeral loopback port, serving on its own thread.
class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = {})
        : m_server(server ? std::move(server) : std::make_unique<httplib::Server>())
    {
    }

    ~LoopbackServer() { stop(); }

    httplib::Server& routes() { return *m_server; }

    void start()
    {
        // The system picks an unused port. A failure yields a value not above zero, and the
        // assertion then ends start() before any thread is made.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // A stop() that comes before the accept loop runs would be lost.
        while (!m_server->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }

    void stop()
    {
        // Only a started server has a thread, so a second stop(), or one on a server never
        // started, does nothing; TearDown and the destructor may both call it.
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    std::string url(const std::string& scheme, const std::string& path) const
    {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A gate that holds server handlers until the test opens it, or until patience runs out so that
// a fault fails the test instead of hanging it.
class Gate {
public:
    void open()
    {
        // The exchange lets open() be called by a test and again by TearDown. Only the first call
        // sets the promise, since a second set_value would throw.
        if (!m_isOpen.exchange(true)) {
            m_promise.set_value();
        }
    }
    bool waitOpen() const { return waitOpenFor(patience); }
    bool waitOpenFor(std::chrono::milliseconds duration) const
    {
        return m_opened.wait_for(duration) == std::future_status::ready;
    }

private:
    std::atomic<bool> m_isOpen = false;
    std::promise<void> m_promise;
    // A shared future, so any number of handler threads may wait on it at once.
    std::shared_future<void> m_opened = m_promise.get_future().share();
};

HttpRequest post(std::string url, std::string body)
{
    HttpRequest request;
    request.url = std::move(url);
    request.method = "POST";
    request.body = std::move(body);
    return request;
}

class HttpSessionTests : public testing::Test {
protected:
    ProxyFreeEnvironment m_proxyFree;

    void TearDown() override
    {
        // Opened before the server stops, so handlers waiting on the gate return and stop() can
        // join the server thread.
        m_gate.open();
        m_server.stop();
    }

    Gate m_gate;
    LoopbackServer m_server;
};

TEST_F(HttpSessionTests, PostCarriesPathHeadersAndBodyAndReportsTheStatusOffTheCallingThread)
{
    std::promise<std::string> received;
    m_server.routes().Post(
        "/api/echo", [&](const httplib::Request& request, httplib::Response& response) {
            received.set_value(request.method + " " + request.path + " " +
                               request.get_header_value("Content-Type") + " " +
                               request.get_header_value("X-Probe") + " " + request.body);
            // A status other than 200 shows that the completion reports what the server sent.
            response.status = 202;
        });
    m_server.start();
    HttpSession session;
    CompletionProbe probe;

    HttpRequest request = post(m_server.url("http", "/api/echo"), R"({"key":"value"})");
    request.headers = {{"Content-Type", "application/json"}, {"X-Probe", "seen"}};
    session.send(request, probe.completion());

    ASSERT_TRUE(probe.arrives());
    EXPECT_EQ(probe.outcome.get(), 202);
    // The completion must run off the thread that called send().
    EXPECT_NE(probe.thread.get(), std::this_thread::get_id());
    EXPECT_EQ(received.get_future().get(),
              R"(POST /api/echo application/json seen {"key":"value"})");
}

TEST_F(HttpSessionTests, ResponseBodyNeverReachesStandardOutput)
{
    m_server.routes().Post("/chatty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("a response body that must stay unprinted\n", "text/plain");
    });
    m_server.start();
    HttpSession session;
    CompletionProbe probe;

    // Standard output is captured around the whole transfer and flushed before it is read, so any
    // body written to it would show up here.
    testing::internal::CaptureStdout();
    session.send(post(m_server.url("http", "/chatty"), "{}"), probe.completion());
    const bool arrived = probe.arrives();
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(arrived);
    EXPECT_EQ(probe.outcome.get(), 200);
    EXPECT_EQ(printed, "");
}

TEST_F(HttpSessionTests, TimeoutCoversTheWholeTransferNotOnlyTheConnection)
{
    // The server answers at once but trickles its body until the test ends, far longer than
    // the timeout.
    m_server.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/plain", [&](std::size_t, httplib::DataSink& sink) {
                // Writes one byte every 50 ms until the gate opens at TearDown, patience has
                // passed, or the client has gone and the write fails.
                for (int chunk = 0; chunk * 50ms < patience && !m_gate.waitOpenFor(50ms); ++chunk) {
                    if (!sink.write("x", 1)) {
                        return false;
                    }
                }
                sink.done();
                return true;
            });
    });
    m_server.start();
    HttpSession session;
    CompletionProbe probe;

    HttpRequest request;
    request.url = m_server.url("http", "/trickle");
    // 300 ms is well under the time the body keeps coming, so only a timeout over the whole
    // transfer can end it; a connection timeout alone would let it run.
    request.timeout = 300ms;
    session.send(request, probe.completion());

    ASSERT_TRUE(probe.arrives());
    EXPECT_EQ(probe.outcome.get(), std::nullopt);
}

TEST_F(HttpSessionTests, RequestsThatCannotBeTransferredReportNoResponse)
{
    m_server.start();
    // A server started and destroyed at once leaves a loopback port that was just bound and is no
    // longer listened on.
    const std::string closedPort = [] {
        LoopbackServer closed;
        closed.start();
        return closed.url("http", "/gone");
    }();
    // A closed port, schemes other than http and https, and text that is no URL must each end with
    // no status.
    const std::vector<std::string> urls = {
        closedPort,
        "file:///etc/hostname",
        "ftp://127.0.0.1:1/",
        "not a url",
    };
    HttpSession session;
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        CompletionProbe probe;
        session.send(post(url, "{}"), probe.completion());
        ASSERT_TRUE(probe.arrives());
        EXPECT_EQ(probe.outcome.get(), std::nullopt);
    }
}

// A certificate that no trust store knows, made for this run.
struct SelfSignedIdentity {
    SelfSignedIdentity()
    {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* const name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedIdentity()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    SelfSignedIdentity(const SelfSignedIdentity&) = delete;
    SelfSignedIdentity& operator=(const SelfSignedIdentity&) = delete;

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

TEST(HttpSessionTlsTests, UntrustedCertificateFailsTheTransferBeforeAnyRequestIsServed)
{
    ProxyFreeEnvironment proxyFree;
    const SelfSignedIdentity identity;
    ASSERT_NE(identity.key, nullptr);
    auto tlsServer = std::make_unique<httplib::SSLServer>(identity.certificate, identity.key);
    ASSERT_TRUE(tlsServer->is_valid());
    std::atomic<int> servedCount = 0;
    tlsServer->Post("/api/heartbeat",
                    [&](const httplib::Request&, httplib::Response&) { ++servedCount; });
    LoopbackServer server(std::move(tlsServer));
    server.start();
    HttpSession session;
    CompletionProbe probe;

    session.send(post(server.url("https", "/api/heartbeat"), "{}"), probe.completion());

    ASSERT_TRUE(probe.arrives());
    EXPECT_EQ(probe.outcome.get(), std::nullopt);
    // No request was served: the transfer failed at the TLS handshake, before any request went
    // out.
    EXPECT_EQ(servedCount.load(), 0);
}

TEST_F(HttpSessionTests, ServerThatNeverAnswersHoldsUpNoOtherTransfer)
{
    std::promise<void> holdEntered;
    m_server.routes().Post("/hold", [&](const httplib::Request&, httplib::Response&) {
        holdEntered.set_value();
        m_gate.waitOpen();
    });
    m_server.routes().Post("/quick", [](const httplib::Request&, httplib::Response&) {});
    m_server.start();
    HttpSession session;
    CompletionProbe held;
    CompletionProbe quick;

    session.send(post(m_server.url("http", "/hold"), "{}"), held.completion());
    // Waiting until the handler is entered makes sure the held transfer is in flight before the
    // quick one is sent.
    ASSERT_EQ(holdEntered.get_future().wait_for(patience), std::future_status::ready);
    session.send(post(m_server.url("http", "/quick"), "{}"), quick.completion());

    ASSERT_TRUE(quick.arrives());
    // The handler sets no status, so the server's default of 200 comes back.
    EXPECT_EQ(quick.outcome.get(), 200);
    // The held transfer must still be pending after the quick one has finished.
    EXPECT_NE(held.outcome.wait_for(0s), std::future_status::ready);
    m_gate.open();
    ASSERT_TRUE(held.arrives());
    EXPECT_EQ(held.outcome.get(), 200);
}

TEST_F(HttpSessionTests, DestructionAbandonsTransfersInFlightWithoutWaitingForThem)
{
    std::promise<void> holdEntered;
    m_server.routes().Post("/hold", [&](const httplib::Request&, httplib::Response&) {
        holdEntered.set_value();
        m_gate.waitOpen();
    });
    m_server.start();
    auto session = std::make_unique<HttpSession>();
    CompletionProbe held;
    HttpRequest request = post(m_server.url("http", "/hold"), "{}");
    // A long timeout, so that nothing but the destruction can end the transfer within the test.
    request.timeout = 60s;

    session->send(request, held.completion());
    ASSERT_EQ(holdEntered.get_future().wait_for(patience), std::future_status::ready);
    // reset() must return while the server still holds the request, with the completion not yet
    // called.
    session.reset();
    const bool destroyedWhileHeld = held.outcome.wait_for(0s) != std::future_status::ready;
    m_gate.open();

    EXPECT_TRUE(destroyedWhileHeld);
    // Even with the server now answering, the abandoned transfer's completion does not come within
    // 100 ms.
    EXPECT_NE(held.outcome.wait_for(100ms), std::future_status::ready);
}

} // namespace
