#include "RealismQAText.h"

#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <system_error>

namespace RealismQAText {

namespace {

std::string notFinite(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    return value < 0 ? "-inf" : "inf";
}

// Adds one unit in the last place of a digit text ("0.129" → "0.130", "9.9" → "10.0").
void incrementDigits(std::string& digits)
{
    for (std::size_t index = digits.size(); index-- > 0;) {
        if (digits[index] == '.') {
            continue;
        }
        if (digits[index] != '9') {
            ++digits[index];
            return;
        }
        digits[index] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return notFinite(value);
    }
    // The exact expansion far past the kept digits decides the rounding: a true tie ends in a
    // 5 followed by zeros, and the platform's own halves-to-even rounding of printf is not used.
    const std::string exact = fmt::format("{:.{}f}", std::fabs(value), decimals + 40);
    const std::size_t point = exact.find('.');
    std::string kept = exact.substr(0, decimals > 0 ? point + 1 + decimals : point);
    if (exact[point + 1 + decimals] >= '5') {
        incrementDigits(kept);
    }
    const bool isZero = kept.find_first_not_of("0.") == std::string::npos;
    return (value < 0 && !isZero ? "-" : "") + kept;
}

std::string shortestFloat(float value)
{
    if (!std::isfinite(value)) {
        return notFinite(value);
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string upperCased(std::string_view text)
{
    icu::UnicodeString unicode = platform::text::fromUTF8(text);
    unicode.toUpper();
    return platform::text::toUTF8(unicode);
}

bool containsWord(std::string_view text, std::string_view term)
{
    const icu::UnicodeString unicode = platform::text::fromUTF8(text);
    const icu::UnicodeString wanted = platform::text::fromUTF8(term);
    std::int32_t pieceStart = 0;
    std::int32_t index = 0;
    while (index <= unicode.length()) {
        const bool atEnd = index == unicode.length();
        const UChar32 character = atEnd ? 0 : unicode.char32At(index);
        if (atEnd || !u_isalnum(character)) {
            if (unicode.compare(pieceStart, index - pieceStart, wanted) == 0) {
                return true;
            }
            if (atEnd) {
                break;
            }
            index += U16_LENGTH(character);
            pieceStart = index;
            continue;
        }
        index += U16_LENGTH(character);
    }
    return false;
}

std::u32string upperCasedLettersAndDigits(std::string_view text)
{
    icu::UnicodeString unicode = platform::text::fromUTF8(text);
    unicode.toUpper();
    std::u32string kept;
    for (std::int32_t index = 0; index < unicode.length();) {
        const UChar32 character = unicode.char32At(index);
        if (u_isalnum(character) != 0) {
            kept.push_back(static_cast<char32_t>(character));
        }
        index += U16_LENGTH(character);
    }
    return kept;
}

} // namespace RealismQAText
