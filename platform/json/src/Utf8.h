#pragma once

// UTF-8 well-formedness as the JSON coder needs it.

#include <cstddef>
#include <string_view>

namespace platform::json::detail {

// The length of the well-formed UTF-8 sequence starting at `offset`, or 0 when the bytes there
// are not one (overlong forms, surrogates, code points beyond U+10FFFF, truncation).
std::size_t utf8SequenceLength(std::string_view text, std::size_t offset);

} // namespace platform::json::detail
