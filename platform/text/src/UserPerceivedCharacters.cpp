/*
 * Finds user-perceived character boundaries with an ICU character break iterator for the root
 * locale, built once per thread and shared by every function here. Each function sets the
 * iterator's text before walking it, so no position carries over between calls. When the iterator
 * cannot be built, code point boundaries stand in for character boundaries. The text functions
 * here rely on these boundaries to cut or count text, and fromUTF8 and toUTF8 convert between
 * UTF-8 and ICU strings for them.
 */
#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace platform::text {

namespace {

// Break iterators are costly to build; each thread keeps its own.
icu::BreakIterator* characterIterator()
{
    // The lambda runs once per thread. If creation fails, null is stored and is not retried on
    // that thread, so callers must test for it.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

// Collects the offset of each code point and then the length: "a" followed by a supplementary
// character gives {0, 1, 3}.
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

// first() yields 0, and next() walks to each later boundary until DONE.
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
    // This keeps the promise that the list is never empty and ends with the length, even if the
    // iterator's last boundary differs.
    if (boundaries.empty() || boundaries.back() != text.length()) {
        boundaries.push_back(text.length());
    }
    return boundaries;
}

// After setText the iterator sits at 0, and each next() moves past one character. For the 5-unit
// text {0, 2, 3, 5}, a count of 2 gives 3 and a count of 9 meets DONE and gives 5. A count of 0
// gives 0.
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

// Gives the longest prefix of at most maximumBytes bytes that ends between characters. The check
// runs on the UTF-8 bytes themselves, so the text is not converted as a whole.
std::string_view wholeCharactersWithin(std::string_view text, std::size_t maximumBytes)
{
    if (text.size() <= maximumBytes) {
        return text;
    }
    // Back to the first byte of a UTF-8 sequence: ICU would otherwise take the boundary before
    // the character that the budget splits as the one to look behind.
    std::size_t end = maximumBytes;
    // text[end] exists because end == maximumBytes < size. For "a" plus U+00E9 with a budget of 2,
    // byte 2 is a continuation byte, so end moves back to 1.
    while (end > 0 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[end]))) {
        --end;
    }
    // Whether that falls between two characters depends only on the characters near it.
    constexpr std::size_t lookAhead = 64;
    icu::BreakIterator* const iterator = characterIterator();
    // Iterator offsets are 32-bit, so near that range, or without an iterator, the cut stays at
    // the start of the sequence with no character check.
    if (iterator == nullptr || end >= std::numeric_limits<std::int32_t>::max() - lookAhead) {
        return text.substr(0, end);
    }
    // substr clamps, so near the end of the text fewer than lookAhead bytes follow.
    const std::string_view examined = text.substr(0, end + lookAhead);
    UErrorCode status = U_ZERO_ERROR;
    // A UText over UTF-8 gives native indices that are byte offsets, so `end` and the iterator's
    // boundaries are measured alike.
    UText* const utf8 = utext_openUTF8(nullptr, examined.data(),
                                       static_cast<std::int64_t>(examined.size()), &status);
    if (U_SUCCESS(status)) {
        iterator->setText(utf8, status);
    }
    if (U_SUCCESS(status)) {
        const auto offset = static_cast<std::int32_t>(end);
        // A cut that already falls on a boundary is kept; otherwise the cut moves back to the
        // preceding boundary. For "e" plus U+0301 plus "x" with a budget of 2, end is 1, which
        // lies inside the accented letter, so preceding gives 0 and nothing is kept.
        const std::int32_t boundary =
            iterator->isBoundary(offset) ? offset : iterator->preceding(offset);
        // DONE means no earlier boundary, so nothing is kept.
        end = boundary == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(boundary);
    }
    // The iterator must not keep reading text that goes away.
    iterator->setText(icu::UnicodeString());
    // Closed only after the iterator has let go of it.
    utext_close(utf8);
    return text.substr(0, end);
}

// Strict decoding: U8_NEXT reports any ill-formed sequence as a negative value, and that refuses
// the whole text. The size is capped because U8_NEXT indexes with int32.
std::optional<std::u32string> codePoints(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    std::u32string points;
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 point = 0;
        U8_NEXT(text.data(), offset, length, point);
        if (point < 0) {
            return std::nullopt;
        }
        points.push_back(static_cast<char32_t>(point));
    }
    return points;
}

// When the count covers the whole text, the caller's bytes come back unchanged, ill-formed ones
// included. Otherwise the prefix is re-encoded, with U+FFFD for ill-formed bytes.
std::string firstCharacters(std::string_view text, std::size_t count)
{
    const icu::UnicodeString unicode = fromUTF8(text);
    const std::int32_t end = endOfCharacters(unicode, count);
    if (end == unicode.length()) {
        return std::string(text);
    }
    return toUTF8(icu::UnicodeString(unicode, 0, end));
}

// Always re-encodes, so the output is well-formed UTF-8 even when nothing is cut.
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

// toUTF8String appends, and starting from an empty string leaves only the encoding.
std::string toUTF8(const icu::UnicodeString& text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace platform::text
