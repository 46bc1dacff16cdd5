/*
 * Decides whether two UTF-8 names are the same text once both are brought to Unicode normalization
 * form C, so that a precomposed letter and its base letter followed by a combining mark count as
 * one name. Identical bytes match at once. Two all-ASCII names are compared by bytes alone.
 * Otherwise each name is decoded strictly and normalized through ICU, and a name that fails either
 * step matches no name whose bytes differ from its own.
 */
#include "CanonicalEquivalence.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace twpak {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

// ICU's own UTF-8 reader replaces ill-formed sequences, which would let two different broken
// names compare equal; this one refuses them.
std::optional<icu::UnicodeString> decodeWellFormedUtf8(std::string_view text)
{
    // Inputs longer than half the int32_t range are refused, so the byte count always fits the
    // int32_t lengths that ICU takes.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        return std::nullopt;
    }
    const auto sourceLength = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // This call only measures, with no buffer. For non-empty well-formed input it sets
    // U_BUFFER_OVERFLOW_ERROR, which is expected here; any other failure, such as an ill-formed
    // sequence, refuses the name.
    u_strFromUTF8(nullptr, 0, &length, text.data(), sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    // Empty input gives an empty string without asking ICU for a buffer.
    if (length == 0) {
        return icu::UnicodeString();
    }

    icu::UnicodeString result;
    UChar* buffer = result.getBuffer(length);
    if (!buffer) {
        return std::nullopt;
    }
    status = U_ZERO_ERROR;
    u_strFromUTF8(buffer, length, &length, text.data(), sourceLength, &status);
    // releaseBuffer must follow getBuffer before the string is used again. A length of 0 on
    // failure leaves the string empty.
    result.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return result;
}

std::optional<icu::UnicodeString> canonicalForm(std::string_view text)
{
    std::optional<icu::UnicodeString> decoded = decodeWellFormedUtf8(text);
    if (!decoded) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer) {
        return std::nullopt;
    }
    // NFC composes where it can: "e" followed by U+0301 and the single U+00E9 both become U+00E9,
    // so such names compare equal.
    icu::UnicodeString normalized = normalizer->normalize(*decoded, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return normalized;
}

} // namespace

bool namesAreCanonicallyEquivalent(std::string_view first, std::string_view second)
{
    if (first == second) {
        return true;
    }
    // Plain ASCII is already in canonical form.
    if (isAscii(first) && isAscii(second)) {
        return false;
    }
    const std::optional<icu::UnicodeString> firstForm = canonicalForm(first);
    const std::optional<icu::UnicodeString> secondForm = canonicalForm(second);
    // A name that cannot be decoded or normalized is unequal to every name with different bytes,
    // including another broken one.
    return firstForm && secondForm && *firstForm == *secondForm;
}

} // namespace twpak
