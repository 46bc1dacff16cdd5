#include "UserPerceivedCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace coop {

namespace {

// Break iterators are costly to build; each thread keeps its own.
icu::BreakIterator* characterIterator()
{
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

// The UTF-16 offset where the character after the first `count` ones begins.
std::int32_t endOfCharacters(const icu::UnicodeString& text, std::size_t count)
{
    icu::BreakIterator* const iterator = characterIterator();
    std::int32_t end = 0;
    if (iterator == nullptr) {
        // Without segmentation data every code point counts as a character of its own.
        for (std::size_t taken = 0; taken < count && end < text.length(); ++taken)
            end += U16_LENGTH(text.char32At(end));
        return end;
    }
    iterator->setText(text);
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE)
            return text.length();
        end = next;
    }
    return end;
}

} // namespace

std::string firstCharacters(std::string_view text, std::size_t count)
{
    // ICU measures strings in 32-bit lengths, and replaces ill-formed sequences with U+FFFD.
    const std::size_t length =
        std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max());
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(length)));
    std::string utf8;
    icu::UnicodeString(unicode, 0, endOfCharacters(unicode, count)).toUTF8String(utf8);
    return utf8;
}

} // namespace coop
