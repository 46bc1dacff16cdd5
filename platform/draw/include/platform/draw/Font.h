#pragma once

// A font request: a fontconfig family list, a weight and an em size in the canvas's units
// (pixels of a bare canvas, points of a view drawn at a scale). The closest installed face of
// the first family that has the text's characters is drawn.

#include <string_view>

namespace platform::draw {

enum class FontWeight { regular, medium, semibold, bold, heavy, black };

// The system font's designs. The default and rounded designs use the installed sans-serif faces
// (Inter, with Noto Sans Devanagari for Hindi), the monospaced design DejaVu Sans Mono; no
// rounded face ships with the system's font packages.
enum class FontDesign { standard, rounded, monospaced };

inline constexpr std::string_view standardFontFamilies =
    "Inter,Noto Sans,Noto Sans Devanagari,sans-serif";
inline constexpr std::string_view monospacedFontFamilies =
    "DejaVu Sans Mono,Noto Sans Mono,Noto Sans Devanagari,monospace";

struct Font {
    // Names a list that outlives the font, such as a literal.
    std::string_view family = standardFontFamilies;
    FontWeight weight = FontWeight::regular;
    double size = 13;

    static constexpr Font system(double size, FontWeight weight = FontWeight::regular,
                                 FontDesign design = FontDesign::standard)
    {
        return {design == FontDesign::monospaced ? monospacedFontFamilies : standardFontFamilies,
                weight, size};
    }

    // The text styles of a desktop window.
    static constexpr Font body() { return system(13); }
    static constexpr Font headline() { return system(13, FontWeight::bold); }
    static constexpr Font caption() { return system(10); }
    static constexpr Font title2() { return system(17); }

    constexpr Font withWeight(FontWeight newWeight) const { return {family, newWeight, size}; }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform::draw
