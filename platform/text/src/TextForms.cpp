/*
 * Applies ICU to UTF-8 text for normalizing, trimming, case mapping, splitting into user-perceived
 * characters and reading code points. Each function decodes UTF-8 into a UTF-16
 * icu::UnicodeString, works on that, and encodes the result back with toUTF8. Only
 * canonicalComposition refuses ill-formed input, through the strict local decoder; the others use
 * fromUTF8, which puts U+FFFD in its place. Case mapping uses the root locale, so the result is
 * the same whatever the user's locale.
 */
#include "platform/text/TextForms.h"

#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <limits>

namespace platform::text {

namespace {

// ICU's own UTF-8 reader replaces ill-formed sequences; this one refuses them.
std::optional<icu::UnicodeString> fromWellFormedUTF8(std::string_view text)
{
    // Oversized input is refused rather than cut, so the byte count fits ICU's 32-bit source
    // length.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        return std::nullopt;
    }
    const auto sourceLength = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // A first pass with no destination only measures the UTF-16 length. For nonempty output this
    // reports U_BUFFER_OVERFLOW_ERROR, which is expected here; any other failure, such as an
    // ill-formed sequence, refuses the text.
    u_strFromUTF8(nullptr, 0, &length, text.data(), sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    // Empty input needs no buffer.
    if (length == 0) {
        return icu::UnicodeString();
    }
    icu::UnicodeString result;
    // getBuffer reserves `length` writable units; it gives null when that storage cannot be had.
    UChar* buffer = result.getBuffer(length);
    if (buffer == nullptr) {
        return std::nullopt;
    }
    status = U_ZERO_ERROR;
    u_strFromUTF8(buffer, length, &length, text.data(), sourceLength, &status);
    // releaseBuffer must follow getBuffer before the string is used again; a length of 0 on
    // failure leaves it empty.
    result.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

// Composes to NFC, canonical equivalence only: "e" with U+0301 becomes U+00E9, while compatibility
// characters such as the ligature U+FB01 are kept. None for ill-formed UTF-8 or an ICU failure.
std::optional<std::string> canonicalComposition(std::string_view text)
{
    std::optional<icu::UnicodeString> decoded = fromWellFormedUTF8(text);
    if (!decoded) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::nullopt;
    }
    const icu::UnicodeString normalized = normalizer->normalize(*decoded, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return toUTF8(normalized);
}

// Uses the Unicode White_Space property, so no-break and ideographic spaces are trimmed too. Each
// step covers a whole code point, so a surrogate pair is never split. An ill-formed byte becomes
// U+FFFD, which is not white space and stays.
std::string trimmedWhiteSpace(std::string_view text)
{
    const icu::UnicodeString decoded = fromUTF8(text);
    std::int32_t begin = 0;
    std::int32_t end = decoded.length();
    while (begin < end && u_isUWhiteSpace(decoded.char32At(begin))) {
        begin += U16_LENGTH(decoded.char32At(begin));
    }
    // At end - 1 a trailing surrogate yields the whole code point, and U16_LENGTH then steps back
    // over both units.
    while (end > begin && u_isUWhiteSpace(decoded.char32At(end - 1))) {
        end -= U16_LENGTH(decoded.char32At(end - 1));
    }
    return toUTF8(icu::UnicodeString(decoded, begin, end - begin));
}

// Root-locale full case mapping: U+0130 lowercases to "i" plus U+0307, two code points.
std::string lowercase(std::string_view text)
{
    icu::UnicodeString decoded = fromUTF8(text);
    decoded.toLower(icu::Locale::getRoot());
    return toUTF8(decoded);
}

// Full mapping can lengthen the text: U+00DF uppercases to "SS".
std::string uppercase(std::string_view text)
{
    icu::UnicodeString decoded = fromUTF8(text);
    decoded.toUpper(icu::Locale::getRoot());
    return toUTF8(decoded);
}

// N characters give N + 1 boundaries, and each neighbouring pair bounds one character; empty text
// gives {0} and so no characters.
std::vector<std::string> characters(std::string_view text)
{
    const icu::UnicodeString decoded = fromUTF8(text);
    const std::vector<std::int32_t> boundaries = characterBoundaries(decoded);
    std::vector<std::string> found;
    found.reserve(boundaries.size());
    for (std::size_t index = 0; index + 1 < boundaries.size(); ++index) {
        const std::int32_t begin = boundaries[index];
        found.push_back(toUTF8(icu::UnicodeString(decoded, begin, boundaries[index + 1] - begin)));
    }
    return found;
}

// Only the first code point decides, so a keycap sequence counts by its digit. The numeric type
// also admits numbers that are not decimal digits, such as Roman numerals.
bool startsWithLetterOrNumber(std::string_view character)
{
    const icu::UnicodeString decoded = fromUTF8(character);
    if (decoded.isEmpty()) {
        return false;
    }
    const UChar32 first = decoded.char32At(0);
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Unlike codePoints, ill-formed bytes come out as U+FFFD instead of refusing the text. The UTF-16
// length reserved is never less than the code point count.
std::u32string decodedCodePoints(std::string_view text)
{
    const icu::UnicodeString decoded = fromUTF8(text);
    std::u32string found;
    found.reserve(static_cast<std::size_t>(decoded.length()));
    for (std::int32_t index = 0; index < decoded.length();) {
        const UChar32 codePoint = decoded.char32At(index);
        found.push_back(static_cast<char32_t>(codePoint));
        index += U16_LENGTH(codePoint);
    }
    return found;
}

// u_isalnum accepts letters and decimal digits only, so U+2167 is rejected although it is numeric.
bool isLetterOrDigit(char32_t codePoint)
{
    return u_isalnum(static_cast<UChar32>(codePoint)) != 0;
}

} // namespace platform::text
