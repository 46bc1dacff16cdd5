/*
 * Formats numbers and tests text for the auditors' messages. fixed rounds by reading a long exact
 * decimal expansion and carrying through incrementDigits, shortestFloat relies on std::to_chars,
 * and the text tests work on code points decoded by the platform text library.
 */
#include "RealismQAText.h"

#include "platform/text/TextForms.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <system_error>

namespace RealismQAText {

namespace {

// A NaN of either sign reads "nan"; only infinities carry a sign.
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
    // The first dropped digit decides: fixed(0.125, 2) keeps "0.12", sees a 5 and carries to
    // "0.13", while 2.675, stored slightly below itself as a double, keeps "2.67".
    if (exact[point + 1 + decimals] >= '5') {
        incrementDigits(kept);
    }
    // A result that rounds to zero gets no sign: fixed(-0.001, 2) is "0.00", not "-0.00".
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
    // to_chars gives "3" for 3.0F, which becomes "3.0"; "1e+20" already holds an "e" and is kept
    // as it is.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string upperCased(std::string_view text)
{
    return platform::text::uppercase(text);
}

bool containsWord(std::string_view text, std::string_view term)
{
    const std::u32string characters = platform::text::decodedCodePoints(text);
    const std::u32string wanted = platform::text::decodedCodePoints(term);
    const std::u32string_view pieces(characters);
    std::size_t pieceStart = 0;
    // The loop runs one past the end so the last piece is compared too; "BANANA" holds no piece
    // "NAN", while "NAN%" does.
    for (std::size_t index = 0; index <= characters.size(); ++index) {
        if (index == characters.size() || !platform::text::isLetterOrDigit(characters[index])) {
            if (pieces.substr(pieceStart, index - pieceStart) == wanted) {
                return true;
            }
            pieceStart = index + 1;
        }
    }
    return false;
}

std::u32string upperCasedLettersAndDigits(std::string_view text)
{
    // Upper-casing comes first because it works on UTF-8 text and full Unicode upper-casing may
    // change its length.
    std::u32string kept = platform::text::decodedCodePoints(platform::text::uppercase(text));
    std::erase_if(kept,
                  [](char32_t character) { return !platform::text::isLetterOrDigit(character); });
    return kept;
}

} // namespace RealismQAText
