#pragma once

// Text measured in user-perceived characters (extended grapheme clusters), as people count it.

#include <unicode/unistr.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry {

// The UTF-16 offsets at which the characters of `text` begin, followed by text.length().
std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text);

// The first `count` characters of UTF-8 `text`; the text itself when it is no longer.
std::string firstCharacters(std::string_view text, std::size_t count);

icu::UnicodeString fromUTF8(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

} // namespace telemetry
