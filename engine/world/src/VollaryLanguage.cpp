/*
 * Maps each supported language to its code, badge, display name, speech locale and HUD words
 * through a table indexed by case. It also picks a language from the environment's locale
 * variables. preferredLanguages collects entries from LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
 * detectPreferred returns the first entry that matches a known prefix, and English if none does.
 * toJSON and fromJSON store a language as its raw code.
 */
#include "engine/world/VollaryLanguage.h"
#include "platform/json/Json.h"

#include "platform/core/ProcessInfo.h"

#include <algorithm>

namespace json = platform::json;

namespace {

// One row of text per language, in the same field order as the table below.
struct LanguageTexts {
    std::string_view rawValue;
    std::string_view shortBadge;
    std::string_view displayName;
    std::string_view speechLocaleID;
    std::string_view yourTurnWord;
    std::string_view rematchWord;
    std::string_view nextRealmWord;
};

// Indexed by case.
constexpr std::array<LanguageTexts, 4> languageTexts{{
    {"en", "EN", "English", "en-US", "YOUR TURN", "Rematch (Turn by Turn)", "Next Vollary Realm"},
    {"es", "ES", "Español", "es-MX", "TU TURNO", "Revancha por Turnos", "Siguiente Escenario"},
    {"hi", "HI", "हिन्दी", "hi-IN", "आपकी बारी", "फिर से खेलें", "अगला लोक"},
    {"pt-BR", "PT", "Português", "pt-BR", "SUA VEZ", "Jogar Novamente", "Próximo Cenário"},
}};

const LanguageTexts& textsOf(VollaryLanguage language)
{
    // The Case value is used directly as the array index, so the table rows must follow the Case
    // order.
    return languageTexts[static_cast<std::size_t>(static_cast<VollaryLanguage::Case>(language))];
}

// ASCII only: locale tags are ASCII, and the user's C locale must not change the result.
std::string asciiLowercased(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? char(character - 'A' + 'a') : character;
    });
    return lowered;
}

bool namesALanguage(std::string_view value)
{
    // Empty values and the locale names C and POSIX say nothing about language, so LANG=C is
    // skipped.
    return !value.empty() && value != "C" && value != "POSIX";
}

} // namespace

std::optional<VollaryLanguage> VollaryLanguage::fromRawValue(std::string_view rawValue)
{
    for (const VollaryLanguage language : allCases()) {
        // Exact, case-sensitive match: "en" is found, "EN" is not.
        if (language.rawValue() == rawValue) {
            return language;
        }
    }
    return std::nullopt;
}

const std::array<VollaryLanguage, 4>& VollaryLanguage::allCases()
{
    static constexpr std::array<VollaryLanguage, 4> cases{english, spanish, hindi, portuguese};
    return cases;
}

VollaryLanguage VollaryLanguage::detectPreferred()
{
    return detectPreferred(preferredLanguages([](std::string_view name) {
        // Looks up each variable in the running process's environment.
        return platform::ProcessInfo::shared().environmentValue(name);
    }));
}

VollaryLanguage VollaryLanguage::detectPreferred(const std::vector<std::string>& preferredLanguages)
{
    static constexpr std::array<std::pair<std::string_view, Case>, 4> prefixes{{
        {"es", spanish},
        {"hi", hindi},
        {"pt", portuguese},
        {"en", english},
    }};
    // Earlier entries win: for ["fr_FR", "pt_PT"], "fr" matches nothing and "pt_PT" gives
    // Portuguese.
    for (const std::string& entry : preferredLanguages) {
        // Lower-casing lets "ES_mx" match "es".
        const std::string lowered = asciiLowercased(entry);
        for (const auto& [prefix, language] : prefixes) {
            if (lowered.starts_with(prefix)) {
                return language;
            }
        }
    }
    // If no entry matches, or there are no entries, the result is English.
    return english;
}

std::vector<std::string>
VollaryLanguage::preferredLanguages(const EnvironmentLookup& environmentValue)
{
    std::vector<std::string> languages;
    // LANGUAGE is a colon-separated list: "pt_BR::en" gives "pt_BR" and "en", and the empty middle
    // segment is dropped.
    if (const std::optional<std::string> list = environmentValue("LANGUAGE")) {
        std::string_view remaining = *list;
        while (true) {
            const std::size_t colon = remaining.find(':');
            // When no colon is left, find gives npos and substr takes the rest of the list.
            const std::string_view entry = remaining.substr(0, colon);
            if (namesALanguage(entry)) {
                languages.emplace_back(entry);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            remaining.remove_prefix(colon + 1);
        }
    }
    // These single values are added after the LANGUAGE entries in this order, kept whole, for
    // example "es_MX.UTF-8".
    for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::optional<std::string> value = environmentValue(name);
        if (value && namesALanguage(*value)) {
            languages.push_back(*value);
        }
    }
    return languages;
}

std::string_view VollaryLanguage::rawValue() const
{
    return textsOf(*this).rawValue;
}
std::string_view VollaryLanguage::shortBadge() const
{
    return textsOf(*this).shortBadge;
}
std::string_view VollaryLanguage::displayName() const
{
    return textsOf(*this).displayName;
}
std::string_view VollaryLanguage::speechLocaleID() const
{
    return textsOf(*this).speechLocaleID;
}
std::string_view VollaryLanguage::yourTurnWord() const
{
    return textsOf(*this).yourTurnWord;
}
std::string_view VollaryLanguage::rematchWord() const
{
    return textsOf(*this).rematchWord;
}
std::string_view VollaryLanguage::nextRealmWord() const
{
    return textsOf(*this).nextRealmWord;
}

json::Value VollaryLanguage::toJSON() const
{
    // The raw code alone, such as "pt-BR".
    return std::string(rawValue());
}

VollaryLanguage VollaryLanguage::fromJSON(const json::Value& value)
{
    const std::string rawValue = json::as<std::string>(value);
    // Only a raw code from the table decodes. Any other string throws dataCorrupted with the value
    // in the message.
    if (const std::optional<VollaryLanguage> language = fromRawValue(rawValue)) {
        return *language;
    }
    throw json::DecodingError(json::DecodingErrorKind::dataCorrupted, "",
                              "Cannot initialize VollaryLanguage from invalid String value " +
                                  rawValue);
}
