#include "telemetry/TallowickSessionDistiller.h"

#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>

namespace telemetry {

namespace {

constexpr std::size_t maximumTokenCharacters = 48;
constexpr std::size_t maximumVersionCharacters = 20;

icu::UnicodeString trimmedWhiteSpace(const icu::UnicodeString& text)
{
    std::int32_t begin = 0;
    std::int32_t end = text.length();
    while (begin < end && u_isUWhiteSpace(text.char32At(begin))) {
        begin += U16_LENGTH(text.char32At(begin));
    }
    while (end > begin && u_isUWhiteSpace(text.char32At(end - 1))) {
        end -= U16_LENGTH(text.char32At(end - 1));
    }
    return icu::UnicodeString(text, begin, end - begin);
}

// A character counts as a letter or a number by its first code point, so "é" written as e and a
// combining accent stays, and so does a keycap sequence that starts with a digit.
bool startsWithLetterOrNumber(UChar32 firstCodePoint)
{
    return u_hasBinaryProperty(firstCodePoint, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(firstCodePoint, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string mostFrequent(const std::map<std::string, int>& counts)
{
    const std::pair<const std::string, int>* best = nullptr;
    for (const auto& entry : counts) {
        if (best == nullptr || entry.second > best->second) {
            best = &entry;
        }
    }
    return best != nullptr ? best->first : "none";
}

std::string durationBucket(double seconds)
{
    if (seconds < 15) {
        return "0-15s";
    }
    if (seconds < 60) {
        return "15-60s";
    }
    if (seconds < 300) {
        return "1-5m";
    }
    if (seconds < 900) {
        return "5-15m";
    }
    // Also a duration that is not a number.
    return "15m+";
}

} // namespace

std::string TallowickSessionDistiller::sanitizeToken(std::string_view text)
{
    icu::UnicodeString lowered = trimmedWhiteSpace(platform::text::fromUTF8(text));
    lowered.toLower(icu::Locale::getRoot());

    const std::vector<std::int32_t> boundaries = platform::text::characterBoundaries(lowered);
    const icu::UnicodeString underscore(u'_');
    const icu::UnicodeString hyphen(u'-');
    std::vector<icu::UnicodeString> characters;
    characters.reserve(boundaries.size());
    for (std::size_t index = 0; index + 1 < boundaries.size(); ++index) {
        const std::int32_t begin = boundaries[index];
        icu::UnicodeString character(lowered, begin, boundaries[index + 1] - begin);
        const bool isKept = startsWithLetterOrNumber(character.char32At(0)) ||
                            character == underscore || character == hyphen;
        characters.push_back(isKept ? std::move(character) : underscore);
    }

    std::size_t first = 0;
    std::size_t last = characters.size();
    while (first < last && characters[first] == underscore) {
        ++first;
    }
    while (last > first && characters[last - 1] == underscore) {
        --last;
    }
    if (first == last) {
        return "unknown";
    }
    last = std::min(last, first + maximumTokenCharacters);

    icu::UnicodeString token;
    for (std::size_t index = first; index < last; ++index) {
        token += characters[index];
    }
    return platform::text::toUTF8(token);
}

CompressedSessionSignal TallowickSessionDistiller::distill(
    std::string_view app, std::string_view version, std::string_view platform,
    std::span<const TallowickTelemetryEvent> events, double durationSeconds)
{
    std::map<std::string, int> hookCounts;
    std::map<std::string, int> frictionCounts;
    bool isOnboarded = false;
    for (const TallowickTelemetryEvent& event : events) {
        switch (event.kind()) {
        case TallowickTelemetryEvent::Kind::screen:
            break;
        case TallowickTelemetryEvent::Kind::onboardingComplete:
            isOnboarded = true;
            break;
        case TallowickTelemetryEvent::Kind::coreAction:
            ++hookCounts[sanitizeToken(event.name())];
            break;
        case TallowickTelemetryEvent::Kind::friction:
            ++frictionCounts[sanitizeToken(event.name())];
            break;
        }
    }

    std::string stage = "opened";
    if (!hookCounts.empty()) {
        stage = "core_used";
    } else if (isOnboarded) {
        stage = "onboarded";
    }

    return {
        sanitizeToken(app),
        platform::text::firstCharacters(version, maximumVersionCharacters),
        sanitizeToken(platform),
        std::move(stage),
        mostFrequent(hookCounts),
        mostFrequent(frictionCounts),
        durationBucket(durationSeconds),
    };
}

} // namespace telemetry
