#pragma once

// Whether two UTF-8 names are the same text: byte-equal, or canonically equivalent Unicode
// spellings ("é" composed or as "e" with a combining accent). Ill-formed UTF-8 only matches
// itself byte for byte.

#include <string_view>

namespace twpak {

bool namesAreCanonicallyEquivalent(std::string_view first, std::string_view second);

} // namespace twpak
