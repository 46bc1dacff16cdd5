#pragma once

// One floating text popup of the game-feel juice: it rises and fades over its lifetime.

#include <array>
#include <cstdint>
#include <string>

struct TeskJuiceFloatingPopupV1030 {
    // A fresh random (version 4) UUID, so a view can keep a popup's identity while the list
    // changes. id, text, colorHex and lifetime are fixed at creation.
    std::array<std::uint8_t, 16> id;
    std::string text;
    std::uint32_t colorHex;
    double normalizedX;
    // Falls as the popup ages.
    double normalizedY;
    double age = 0.0;
    double lifetime;

    TeskJuiceFloatingPopupV1030(std::string text, std::uint32_t colorHex, double normalizedX,
                                double normalizedY, double lifetime);

    double opacity() const;
};
