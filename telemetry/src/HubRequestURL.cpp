/*
 * Joins a hub base URL and a request path with exactly one slash between them, and keeps any query
 * or fragment of the base after the joined path.
 */
#include "HubRequestURL.h"

#include <algorithm>

namespace telemetry {

std::string hubRequestURL(std::string_view base, std::string_view path)
{
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }

    const std::size_t suffixStart = std::min(base.find_first_of("?#"), base.size());
    std::string_view head = base.substr(0, suffixStart);
    const std::string_view suffix = base.substr(suffixStart);

    // The slashes of "scheme://" belong to the authority, not to the path.
    const std::size_t schemeEnd = head.find("://");
    const std::size_t pathFloor = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    while (head.size() > pathFloor && head.back() == '/') {
        head.remove_suffix(1);
    }

    std::string url;
    url.reserve(head.size() + 1 + path.size() + suffix.size());
    url.append(head).append("/").append(path).append(suffix);
    return url;
}

} // namespace telemetry
