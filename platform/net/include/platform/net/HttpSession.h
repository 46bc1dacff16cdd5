#pragma once

// HTTP and HTTPS transfers through libcurl on a worker thread of the session's own. Transfers run
// side by side, so a hub that never answers holds up nothing but its own request. TLS peer and
// host verification are always on, response bodies are discarded and nothing is printed.
// libcurl (and the many libraries it pulls in) lives in a module of this layer that the session
// loads on its worker at the first transfer, so neither exec nor the caller's thread pays for
// loading it; without the module every transfer fails.

#include "platform/net/HttpTransport.h"

#include <memory>

namespace platform::net {

class HttpSession final : public HttpTransport {
public:
    // The process-wide session; its worker stops when the process exits.
    static HttpSession& shared();

    HttpSession();
    // Abandons the transfers still running, without calling their completions, and joins the
    // worker.
    ~HttpSession() override;

    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Any thread. Only "http" and "https" URLs are transferred; any other fails the transfer.
    void send(HttpRequest request, HttpCompletion completion) override;

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform::net
