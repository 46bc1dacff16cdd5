#pragma once

// Where a request path goes under the hub base URL.

#include <string>
#include <string_view>

namespace telemetry {

// `base` with `path` appended as one path component, its leading and trailing "/" removed; a
// base with and without a trailing "/" gives the same URL. A query or fragment of the base stays
// behind the path.
std::string hubRequestURL(std::string_view base, std::string_view path);

} // namespace telemetry
