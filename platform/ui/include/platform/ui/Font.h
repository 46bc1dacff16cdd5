#pragma once

// A system font request: a size in points, a weight and a design. The default and rounded
// designs use the installed sans-serif faces (Inter, with Noto Sans Devanagari for Hindi), the
// monospaced design DejaVu Sans Mono; the closest installed weight is drawn.

namespace platform::ui {

enum class FontWeight { regular, medium, semibold, bold, heavy, black };

enum class FontDesign { standard, rounded, monospaced };

struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;

    static constexpr Font system(double size, FontWeight weight = FontWeight::regular,
                                 FontDesign design = FontDesign::standard)
    {
        return {size, weight, design};
    }

    // The text styles of a desktop window.
    static constexpr Font body() { return {13, FontWeight::regular, FontDesign::standard}; }
    static constexpr Font headline() { return {13, FontWeight::bold, FontDesign::standard}; }
    static constexpr Font caption() { return {10, FontWeight::regular, FontDesign::standard}; }
    static constexpr Font title2() { return {17, FontWeight::regular, FontDesign::standard}; }

    constexpr Font withWeight(FontWeight newWeight) const { return {size, newWeight, design}; }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform::ui
