#pragma once

// Text measured in user-perceived characters (extended grapheme clusters), as people count
// it, so that an accented letter or an emoji sequence is never split.

#include "platform/text/TextForms.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The UTF-16 offsets at which the characters of `text` begin, followed by text.length().
std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text);

// The UTF-16 offset where the character after the first `count` ones begins; text.length()
// when the text is no longer.
std::int32_t endOfCharacters(const icu::UnicodeString& text, std::size_t count);

// Ill-formed sequences become U+FFFD; a text beyond ICU's 32-bit lengths is cut there.
icu::UnicodeString fromUTF8(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

} // namespace platform::text
