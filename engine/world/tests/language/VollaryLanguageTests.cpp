/*
 * Tests VollaryLanguage as a value type: its per-language texts, the fixed order of its cases,
 * parsing from exact raw values only, use as a map key, set element and switch subject, and JSON
 * coding as a bare string. It also checks detection, which works in two stages. preferredLanguages
 * turns locale variables, read through a lookup callback, into an ordered list. detectPreferred
 * then picks a language from that list and falls back to English. A std::map stands in for the
 * environment so ordering and skipping can be checked without touching the process, and one last
 * test reads the real environment through ScopedEnvironment.
 */
#include "engine/world/VollaryLanguage.h"
#include "platform/json/Json.h"

#include "RawValueRoundTrip.h"
#include "ScopedEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <map>
#include <unordered_set>

namespace {

namespace json = platform::json;

// One row per language: the case itself, then every string its accessors are expected to return.
struct LanguageTextsCase {
    VollaryLanguage language;
    const char* rawValue;
    const char* shortBadge;
    const char* displayName;
    const char* speechLocaleID;
    const char* yourTurnWord;
    const char* rematchWord;
    const char* nextRealmWord;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LanguageTextsCase& c, std::ostream* os)
{
    *os << c.rawValue;
}

class VollaryLanguageTexts : public testing::TestWithParam<LanguageTextsCase> {};

// id() is expected to equal the raw value, so the two must change together.
TEST_P(VollaryLanguageTexts, AreThoseOfTheCase)
{
    const LanguageTextsCase& c = GetParam();
    EXPECT_EQ(c.language.rawValue(), c.rawValue);
    EXPECT_EQ(c.language.id(), c.rawValue);
    EXPECT_EQ(c.language.shortBadge(), c.shortBadge);
    EXPECT_EQ(c.language.displayName(), c.displayName);
    EXPECT_EQ(c.language.speechLocaleID(), c.speechLocaleID);
    EXPECT_EQ(c.language.yourTurnWord(), c.yourTurnWord);
    EXPECT_EQ(c.language.rematchWord(), c.rematchWord);
    EXPECT_EQ(c.language.nextRealmWord(), c.nextRealmWord);
}

// Portuguese is the one case whose raw value, "pt-BR", differs from its badge "PT". Its speech
// locale is the same string as its raw value.
INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryLanguageTexts,
    testing::Values(LanguageTextsCase{VollaryLanguage::english, "en", "EN", "English", "en-US",
                                      "YOUR TURN", "Rematch (Turn by Turn)", "Next Vollary Realm"},
                    LanguageTextsCase{VollaryLanguage::spanish, "es", "ES", "Español", "es-MX",
                                      "TU TURNO", "Revancha por Turnos", "Siguiente Escenario"},
                    LanguageTextsCase{VollaryLanguage::hindi, "hi", "HI", "हिन्दी", "hi-IN",
                                      "आपकी बारी", "फिर से खेलें", "अगला लोक"},
                    LanguageTextsCase{VollaryLanguage::portuguese, "pt-BR", "PT", "Português",
                                      "pt-BR", "SUA VEZ", "Jogar Novamente", "Próximo Cenário"}));

TEST(VollaryLanguage, ListsAllCasesInChipOrder)
{
    // The order matters: std::array equality compares element by element, so a reordered allCases
    // fails here even with the same four members.
    const std::array<VollaryLanguage, 4> expected{VollaryLanguage::english,
                                                  VollaryLanguage::spanish, VollaryLanguage::hindi,
                                                  VollaryLanguage::portuguese};
    EXPECT_EQ(VollaryLanguage::allCases(), expected);
}

TEST(VollaryLanguage, ConstructsOnlyFromAnExactRawValue)
{
    // The first list pairs each case with its exact raw value. The second holds near misses that
    // must not parse: a bare prefix, wrong letter case, an underscore, the empty string and a
    // trailing space.
    const RawValueTable<VollaryLanguage, std::string_view> table{
        {
            {VollaryLanguage::english, "en"},
            {VollaryLanguage::spanish, "es"},
            {VollaryLanguage::hindi, "hi"},
            {VollaryLanguage::portuguese, "pt-BR"},
        },
        {"pt", "EN", "pt-br", "pt_BR", "", "en "},
    };
    expectRawValueRoundTrip(
        table, VollaryLanguage::allCases(),
        [](VollaryLanguage language) { return language.rawValue(); },
        [](std::string_view raw) { return VollaryLanguage::fromRawValue(raw); });
}

TEST(VollaryLanguage, ServesAsAKeyAndInSwitches)
{
    // std::map needs an ordering. Hindi is inserted before english, yet english comes first, which
    // shows english sorts below hindi.
    std::map<VollaryLanguage, std::string> titles{{VollaryLanguage::hindi, "h"},
                                                  {VollaryLanguage::english, "e"}};
    EXPECT_EQ(titles.begin()->first, VollaryLanguage::english);
    EXPECT_EQ(titles.at(VollaryLanguage::hindi), "h");

    // Building an unordered_set needs a std::hash for the type, and a size of four means no two
    // cases compare equal.
    std::unordered_set<VollaryLanguage> seen(VollaryLanguage::allCases().begin(),
                                             VollaryLanguage::allCases().end());
    EXPECT_EQ(seen.size(), 4u);

    // The switch compiles with the named cases as labels, so a VollaryLanguage value converts to
    // something a switch accepts.
    const auto badgeBySwitch = [](VollaryLanguage language) {
        switch (language) {
        case VollaryLanguage::english:
            return "EN";
        case VollaryLanguage::spanish:
            return "ES";
        case VollaryLanguage::hindi:
            return "HI";
        case VollaryLanguage::portuguese:
            return "PT";
        }
        // Reached only for a value outside the four cases; the loop below never passes one.
        return "";
    };
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        EXPECT_EQ(language.shortBadge(), badgeBySwitch(language));
    }
}

TEST(VollaryLanguage, SerialisesAsItsRawValueString)
{
    // The encoding is a bare JSON string holding the raw value, not an object.
    EXPECT_EQ(json::encodeCompact(VollaryLanguage(VollaryLanguage::portuguese).toJSON()),
              R"("pt-BR")");
    for (const VollaryLanguage language : VollaryLanguage::allCases()) {
        EXPECT_EQ(VollaryLanguage::fromJSON(language.toJSON()), language);
    }

    // A string that is not an exact raw value is rejected here too, as it is in fromRawValue.
    EXPECT_THROW(VollaryLanguage::fromJSON(json::decode(R"("pt")")), json::DecodingError);
    // A number fails as a type mismatch; FAIL runs only if decoding succeeds.
    try {
        VollaryLanguage::fromJSON(json::decode("1"));
        FAIL() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), json::DecodingErrorKind::typeMismatch);
    }
}

struct DetectionCase {
    std::vector<std::string> preferredLanguages;
    VollaryLanguage expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DetectionCase& c, std::ostream* os)
{
    for (const std::string& entry : c.preferredLanguages) {
        *os << entry << ' ';
    }
    *os << "-> " << c.expected.rawValue();
}

class VollaryLanguageDetection : public testing::TestWithParam<DetectionCase> {};

// Entries are tried in list order, and an entry that matches no language is skipped rather than
// ending the search.
TEST_P(VollaryLanguageDetection, TakesTheFirstEntryWithAKnownPrefix)
{
    EXPECT_EQ(VollaryLanguage::detectPreferred(GetParam().preferredLanguages), GetParam().expected);
}

// Matching ignores letter case and whatever follows the language code. "pt-PT" and a bare "pt"
// both give portuguese although its raw value is "pt-BR", and "es-419" gives spanish. An empty
// list, or "eu" and "hu", fall back to english. "", "e" and "C.UTF-8" are passed over before "hi"
// is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryLanguageDetection,
    testing::Values(DetectionCase{{"EN-us"}, VollaryLanguage::english},
                    DetectionCase{{}, VollaryLanguage::english},
                    DetectionCase{{"fr-CA", "pt-BR", "es-ES"}, VollaryLanguage::portuguese},
                    DetectionCase{{"fr-FR", "de-DE", "hi-IN", "en-US"}, VollaryLanguage::hindi},
                    DetectionCase{{"pt-PT"}, VollaryLanguage::portuguese},
                    DetectionCase{{"pt"}, VollaryLanguage::portuguese},
                    DetectionCase{{"pt_BR.UTF-8"}, VollaryLanguage::portuguese},
                    DetectionCase{{"es-419"}, VollaryLanguage::spanish},
                    DetectionCase{{"ES_mx.utf8", "en"}, VollaryLanguage::spanish},
                    DetectionCase{{"eu", "hu"}, VollaryLanguage::english},
                    DetectionCase{{"", "e", "C.UTF-8", "hi"}, VollaryLanguage::hindi}));

using Environment = std::map<std::string, std::string, std::less<>>;

// Adapts the fake environment to the lookup callback: an absent name yields nullopt, and the
// transparent std::less<> lets find take the string_view without building a std::string.
std::vector<std::string> preferredLanguagesIn(const Environment& environment)
{
    return VollaryLanguage::preferredLanguages(
        [&](std::string_view name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) {
                return std::nullopt;
            }
            return found->second;
        });
}

struct EnvironmentCase {
    const char* name;
    Environment environment;
    std::vector<std::string> preferredLanguages;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class VollaryLanguageEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(VollaryLanguageEnvironment, ListsTheLocaleVariablesInPriorityOrder)
{
    EXPECT_EQ(preferredLanguagesIn(GetParam().environment), GetParam().preferredLanguages);
}

// The expected order is LANGUAGE split on ':', then LC_ALL, LC_MESSAGES and LANG, whatever order
// the map stores them in. Entries come through verbatim, encoding suffixes included. Empty list
// items, empty variables and the values "C" and "POSIX" are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryLanguageEnvironment,
    testing::Values(
        EnvironmentCase{"Nothing", {}, {}},
        EnvironmentCase{"LanguageListFirst",
                        {{"LANG", "es_ES.UTF-8"},
                         {"LC_MESSAGES", "hi_IN"},
                         {"LC_ALL", "en_GB.UTF-8"},
                         {"LANGUAGE", "fr:pt_BR"}},
                        {"fr", "pt_BR", "en_GB.UTF-8", "hi_IN", "es_ES.UTF-8"}},
        EnvironmentCase{"EmptyEntriesSkipped",
                        {{"LANGUAGE", ":de::it:"}, {"LC_ALL", ""}, {"LANG", "pt_BR.UTF-8"}},
                        {"de", "it", "pt_BR.UTF-8"}},
        EnvironmentCase{
            "PortableLocaleSkipped",
            {{"LANGUAGE", "C"}, {"LC_ALL", "POSIX"}, {"LC_MESSAGES", "C"}, {"LANG", "es_MX"}},
            {"es_MX"}}),
    [](const testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

TEST(VollaryLanguageEnvironment, DecidesByTheFirstVariableThatNamesALanguage)
{
    // LANG alone decides when nothing outranks it.
    EXPECT_EQ(VollaryLanguage::detectPreferred(preferredLanguagesIn({{"LANG", "pt_BR.UTF-8"}})),
              VollaryLanguage::portuguese);
    // A list entry that matches nothing gives way to the later variables.
    EXPECT_EQ(VollaryLanguage::detectPreferred(
                  preferredLanguagesIn({{"LANGUAGE", "fr:de"}, {"LANG", "hi_IN.UTF-8"}})),
              VollaryLanguage::hindi);
}

// With all four variables given nullptr the result is english. Setting them one at a time then
// shows the no-argument overload reads these same variables in the same priority.
TEST(VollaryLanguageEnvironment, DetectPreferredReadsTheProcessEnvironment)
{
    ScopedEnvironment language("LANGUAGE", nullptr);
    const ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", nullptr);
    EXPECT_EQ(VollaryLanguage::detectPreferred(), VollaryLanguage::english);

    // LC_MESSAGES is set to "C", which is skipped, so LANG decides.
    messages.set("C");
    lang.set("es_ES.UTF-8");
    EXPECT_EQ(VollaryLanguage::detectPreferred(), VollaryLanguage::spanish);

    // LANGUAGE outranks the LANG value that is still set from above.
    language.set("hi");
    EXPECT_EQ(VollaryLanguage::detectPreferred(), VollaryLanguage::hindi);
}

} // namespace
