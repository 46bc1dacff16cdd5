#pragma once

// UTF-8 text in the forms callers compare and clean it in, so that they need no Unicode library
// of their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The canonical composition (NFC) of well-formed UTF-8 `text`; nothing for ill-formed text, so
// that two different broken names never compare equal.
std::optional<std::string> canonicalComposition(std::string_view text);

// `text` without the Unicode white space at either end; ill-formed sequences become U+FFFD.
std::string trimmedWhiteSpace(std::string_view text);

// `text` in lower case by the root locale's rules; ill-formed sequences become U+FFFD.
std::string lowercase(std::string_view text);

// `text` in upper case by the root locale's rules ("ß" becomes "SS"); ill-formed sequences
// become U+FFFD.
std::string uppercase(std::string_view text);

// The user-perceived characters of `text`, each as UTF-8; ill-formed sequences become U+FFFD.
std::vector<std::string> characters(std::string_view text);

// The first `count` characters of UTF-8 `text`; the text itself, byte for byte, when it is no
// longer.
std::string firstCharacters(std::string_view text, std::size_t count);

// The first `count` characters of `text` as well-formed UTF-8; every ill-formed sequence of
// `text` becomes one U+FFFD.
std::string firstCharactersWellFormed(std::string_view text, std::size_t count);

// The longest start of `text` within `maximumBytes` that ends between two user-perceived
// characters, so that no character (nor a UTF-8 sequence) is split; ill-formed bytes stay as
// they are.
std::string_view wholeCharactersWithin(std::string_view text, std::size_t maximumBytes);

// The code points of well-formed UTF-8 `text`; nothing for ill-formed text (an overlong form,
// a surrogate, a sequence cut short).
std::optional<std::u32string> codePoints(std::string_view text);

// Whether the first code point of `character` is alphabetic or has a numeric type.
bool startsWithLetterOrNumber(std::string_view character);

// The code points of `text`; every ill-formed sequence becomes one U+FFFD.
std::u32string decodedCodePoints(std::string_view text);

// Whether `codePoint` is a letter or a decimal digit.
bool isLetterOrDigit(char32_t codePoint);

} // namespace platform::text
