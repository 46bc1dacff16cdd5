#pragma once

// The libcurl side of the HTTP session, inside the net module: transfers run side by side on a
// worker thread of the session's own, so a hub that never answers holds up nothing but its own
// request. TLS peer and host verification are always on, response bodies are discarded and
// nothing is printed.

#include "platform/net/HttpRequest.h"

#include <memory>

namespace platform::net {

class CurlSession {
public:
    CurlSession();
    // Abandons the transfers still running, without calling their completions, and joins the
    // worker.
    ~CurlSession();

    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // Any thread. Only "http" and "https" URLs are transferred; any other fails the transfer.
    void send(HttpRequest request, HttpCompletion completion);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform::net
