/*
 * Reduces a session's events to a short signal: the stage the user reached, the most frequent core
 * action and friction, and a coarse duration bucket. Every free-text name, and also the app and
 * platform, goes through sanitizeToken, so spellings that differ only in case, spacing or
 * punctuation count as one token.
 */
#include "telemetry/TallowickSessionDistiller.h"

#include "platform/text/TextForms.h"

#include <algorithm>
#include <map>

namespace telemetry {

namespace {

// Both caps count user-perceived characters, so a decomposed accent is never split.
constexpr std::size_t maximumTokenCharacters = 48;
constexpr std::size_t maximumVersionCharacters = 20;

std::string mostFrequent(const std::map<std::string, int>& counts)
{
    const std::pair<const std::string, int>* best = nullptr;
    for (const auto& entry : counts) {
        // Strict > keeps the first entry of a tie, and the map iterates in std::string key order,
        // so a tie goes to the smallest key; an empty map gives "none".
        if (best == nullptr || entry.second > best->second) {
            best = &entry;
        }
    }
    return best != nullptr ? best->first : "none";
}

// Each bucket includes its lower bound: 15 gives "15-60s", 60 gives "1-5m", and a negative
// duration or -infinity gives "0-15s".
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
    // A character counts as a letter or a number by its first code point, so "é" written as e
    // and a combining accent stays, and so does a keycap sequence that starts with a digit.
    const std::string underscore = "_";
    std::vector<std::string> characters = platform::text::characters(
        platform::text::lowercase(platform::text::trimmedWhiteSpace(text)));
    for (std::string& character : characters) {
        // Each character that is not a letter, a number, '_' or '-' becomes one underscore, so
        // "a.,b" gives "a__b" and a whole emoji gives a single one.
        if (!platform::text::startsWithLetterOrNumber(character) && character != underscore &&
            character != "-") {
            character = underscore;
        }
    }

    std::size_t first = 0;
    std::size_t last = characters.size();
    // Only underscores are trimmed from the ends; hyphens at the ends stay.
    while (first < last && characters[first] == underscore) {
        ++first;
    }
    while (last > first && characters[last - 1] == underscore) {
        --last;
    }
    if (first == last) {
        return "unknown";
    }
    // The cap is applied after trimming, so a cut token may end in an underscore or a hyphen.
    last = std::min(last, first + maximumTokenCharacters);

    std::string token;
    for (std::size_t index = first; index < last; ++index) {
        token += characters[index];
    }
    return token;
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

    // A core action outranks onboarding: a session with any core action is "core_used", even
    // without onboardingComplete.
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
