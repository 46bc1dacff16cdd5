#pragma once

// Callsigns are cut by user-perceived characters (extended grapheme clusters), so that an
// accented letter or an emoji sequence is never split.

#include "platform/text/UserPerceivedCharacters.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace coop {

// The first `count` characters of `text` as well-formed UTF-8; every ill-formed sequence of
// `text` becomes one U+FFFD.
inline std::string firstCharacters(std::string_view text, std::size_t count)
{
    return platform::text::firstCharactersWellFormed(text, count);
}

} // namespace coop
