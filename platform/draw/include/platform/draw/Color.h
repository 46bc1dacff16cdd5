#pragma once

// A drawing colour: sRGB components from 0 to 1 with an opacity, not premultiplied.

namespace platform::draw {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color srgb(double red, double green, double blue, double alpha = 1)
    {
        return {red, green, blue, alpha};
    }
    // The same colour with its opacity multiplied by `opacity`.
    constexpr Color opacity(double opacity) const { return {red, green, blue, alpha * opacity}; }

    friend bool operator==(const Color&, const Color&) = default;
};

// The named colours, as they look in the dark appearance, the only one the views are drawn in.
struct Colors {
    static constexpr Color clear{0, 0, 0, 0};
    static constexpr Color black{0, 0, 0, 1};
    static constexpr Color white{1, 1, 1, 1};
    static constexpr Color gray{142 / 255.0, 142 / 255.0, 147 / 255.0, 1};
    static constexpr Color yellow{1, 214 / 255.0, 10 / 255.0, 1};
    static constexpr Color green{48 / 255.0, 209 / 255.0, 88 / 255.0, 1};
    static constexpr Color mint{99 / 255.0, 230 / 255.0, 226 / 255.0, 1};
    // The foreground colours of text on a dark background.
    static constexpr Color primary = white;
    static constexpr Color secondary{235 / 255.0, 235 / 255.0, 245 / 255.0, 0.6};
};

} // namespace platform::draw
