#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace platform::text {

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

std::vector<std::int32_t> codePointBoundaries(const icu::UnicodeString& text)
{
    std::vector<std::int32_t> boundaries;
    for (std::int32_t offset = 0; offset < text.length();
         offset += U16_LENGTH(text.char32At(offset))) {
        boundaries.push_back(offset);
    }
    boundaries.push_back(text.length());
    return boundaries;
}

} // namespace

std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text)
{
    icu::BreakIterator* const iterator = characterIterator();
    if (iterator == nullptr) {
        // Without segmentation data every code point counts as a character of its own.
        return codePointBoundaries(text);
    }
    iterator->setText(text);
    std::vector<std::int32_t> boundaries;
    for (std::int32_t offset = iterator->first(); offset != icu::BreakIterator::DONE;
         offset = iterator->next()) {
        boundaries.push_back(offset);
    }
    if (boundaries.empty() || boundaries.back() != text.length()) {
        boundaries.push_back(text.length());
    }
    return boundaries;
}

std::int32_t endOfCharacters(const icu::UnicodeString& text, std::size_t count)
{
    icu::BreakIterator* const iterator = characterIterator();
    std::int32_t end = 0;
    if (iterator == nullptr) {
        // Without segmentation data every code point counts as a character of its own.
        for (std::size_t taken = 0; taken < count && end < text.length(); ++taken) {
            end += U16_LENGTH(text.char32At(end));
        }
        return end;
    }
    iterator->setText(text);
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) {
            return text.length();
        }
        end = next;
    }
    return end;
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    const icu::UnicodeString unicode = fromUTF8(text);
    const std::int32_t end = endOfCharacters(unicode, count);
    if (end == unicode.length()) {
        return std::string(text);
    }
    return toUTF8(icu::UnicodeString(unicode, 0, end));
}

std::string firstCharactersWellFormed(std::string_view text, std::size_t count)
{
    const icu::UnicodeString unicode = fromUTF8(text);
    return toUTF8(icu::UnicodeString(unicode, 0, endOfCharacters(unicode, count)));
}

icu::UnicodeString fromUTF8(std::string_view text)
{
    // ICU measures strings in 32-bit lengths.
    const std::size_t length =
        std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max());
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(length)));
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace platform::text
