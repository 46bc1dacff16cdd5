#pragma once

// The seam between the code that posts requests and the network, so that tests can watch or
// replace what leaves the process.

#include "platform/net/HttpRequest.h"

namespace platform::net {

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Starts the transfer and returns at once; the caller never waits on the network.
    virtual void send(HttpRequest request, HttpCompletion completion) = 0;
};

} // namespace platform::net
