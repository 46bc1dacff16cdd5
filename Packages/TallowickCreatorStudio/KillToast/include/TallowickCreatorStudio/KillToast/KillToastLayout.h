#pragma once

// What the kill toast draws, as plain values for the view layer: a horizontal stack of a
// symbol, the callout and an optional tag inside a padded capsule with a material background,
// an inner border, a drop shadow and its insertion transition. Every text is in the heaviest
// (black) weight of the system font; lengths are in points.

#include <optional>
#include <string>

enum class KillToastColor { white, black, red, orange, cyan };

enum class KillToastFontDesign { standard, rounded, monospaced };

struct KillToastText {
    std::string text;
    // A localisation key of the string tables, shown as written without a translation; the
    // callout is a run-time text and is never looked up.
    bool isLocalizationKey = false;
    double fontSize = 0.0;
    KillToastFontDesign design = KillToastFontDesign::standard;
    // Letter spacing added between characters.
    double tracking = 0.0;
    KillToastColor color = KillToastColor::white;
};

struct KillToastSymbol {
    // The name of the system symbol.
    std::string systemName;
    double fontSize = 13.0;
    KillToastColor color = KillToastColor::cyan;
};

// A label padded inside a filled capsule with continuous corners.
struct KillToastTag {
    KillToastText label;
    double horizontalPadding = 6.0;
    double verticalPadding = 2.0;
    KillToastColor fillColor = KillToastColor::red;
    double fillOpacity = 0.85;
};

struct KillToastLayout {
    static constexpr double stackSpacing = 8.0;
    static constexpr double horizontalPadding = 14.0;
    static constexpr double verticalPadding = 7.0;
    // The background is the ultra-thin material filling a capsule with continuous corners.

    // The border is stroked inside the capsule's outline, so it does not grow the toast.
    static constexpr double borderOpacity = 0.65;
    static constexpr double borderLineWidth = 1.2;

    static constexpr KillToastColor shadowColor = KillToastColor::black;
    static constexpr double shadowOpacity = 0.5;
    static constexpr double shadowRadius = 10.0;
    static constexpr double shadowOffsetX = 0.0;
    // Downwards.
    static constexpr double shadowOffsetY = 4.0;

    // Inserted and removed with a fade combined with a scale from this factor about the
    // centre.
    static constexpr double transitionScale = 0.88;

    // In stack order: symbol, callout, then the tag when there is one.
    KillToastSymbol symbol;
    KillToastText callout;
    std::optional<KillToastTag> tag;
    KillToastColor borderColor = KillToastColor::cyan;
};
