#pragma once

// The interface languages of the tabletop, with the per-language words the HUD shows and the
// start-up choice from the user's preferred languages.

#include "platform/json/JsonValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A closed set of cases that also carries the case's texts and the static helpers of the
// set: `VollaryLanguage::hindi` is a value, `language.shortBadge()` its badge and
// `VollaryLanguage::allCases()` the four cases in chip order. A switch over a language
// switches over its cases.
class VollaryLanguage {
public:
    enum Case : std::uint8_t { english, spanish, hindi, portuguese };

    constexpr VollaryLanguage(Case value)
        : m_case(value)
    {
    }
    constexpr operator Case() const { return m_case; }

    // The case whose raw value is exactly `rawValue` ("pt-BR", not "pt" or "PT-BR").
    static std::optional<VollaryLanguage> fromRawValue(std::string_view rawValue);
    static const std::array<VollaryLanguage, 4>& allCases();

    // The first of the user's preferred languages that names one of ours, else English.
    static VollaryLanguage detectPreferred();
    // Each entry is lower-cased and tested for the prefixes "es", "hi", "pt", "en" in turn;
    // the first entry that matches decides.
    static VollaryLanguage detectPreferred(const std::vector<std::string>& preferredLanguages);

    using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
    // The user's preferred languages on this system, in order: the colon-separated entries of
    // LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; empty values, "C" and "POSIX" are skipped.
    static std::vector<std::string> preferredLanguages(const EnvironmentLookup& environmentValue);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view shortBadge() const;
    std::string_view displayName() const;
    std::string_view speechLocaleID() const;
    std::string_view yourTurnWord() const;
    std::string_view rematchWord() const;
    std::string_view nextRealmWord() const;

    // A JSON string holding the raw value.
    platform::json::Value toJSON() const;
    static VollaryLanguage fromJSON(const platform::json::Value& value);

private:
    Case m_case;
};

template <> struct std::hash<VollaryLanguage> {
    std::size_t operator()(VollaryLanguage language) const noexcept
    {
        return std::hash<std::string_view>{}(language.rawValue());
    }
};
