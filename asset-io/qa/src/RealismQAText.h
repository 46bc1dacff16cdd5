#pragma once

// The number texts and text tests the realism auditors share. Numbers always use a full stop,
// whatever the user's locale.

#include <string>
#include <string_view>

namespace RealismQAText {

// `value` with exactly `decimals` decimals, halves rounded away from zero; "nan", "inf" or
// "-inf" when not finite.
std::string fixed(double value, int decimals);

// The shortest text that reads back as the same single-precision value, with at least one
// digit after the point (-0.25, -3.0); "nan", "inf" or "-inf" when not finite.
std::string shortestFloat(float value);

// Full Unicode upper-casing of UTF-8 text.
std::string upperCased(std::string_view text);

// Whether `term` equals one of the pieces of `text` split at every character that is not a
// Unicode letter or digit.
bool containsWord(std::string_view text, std::string_view term);

// The Unicode letters and digits of the upper-cased text, as code points: what is left to
// compare of a recognised line once its unreliable spacing and punctuation are dropped.
std::u32string upperCasedLettersAndDigits(std::string_view text);

} // namespace RealismQAText
