#pragma once

// One HTTP request as the transports of platform/net carry it, and what a transfer reports back.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::vector<HttpHeader> headers;
    std::string body;
    // The limit for the whole transfer, from connecting to the last byte of the response.
    std::chrono::milliseconds timeout{60'000};
};

// Runs on the transport's own thread once the transfer has ended: the response's status code, or
// nothing when no response arrived (refused, timed out, failed TLS verification). The response
// body is never kept.
using HttpCompletion = std::function<void(std::optional<int> statusCode)>;

} // namespace platform::net
