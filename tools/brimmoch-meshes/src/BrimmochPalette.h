#pragma once

// The materials of the game's furniture. Colours are linear; the renderer multiplies them by
// its wood, stone and metal detail textures and lights them, so they are chosen a little
// lighter than the finished surfaces should read.

#include "tools/brimmoch-meshes/Surface.h"

namespace brimmoch::meshes::palette {

// Polished rosewood of the cabinets and pits, and the darker, duller inside of a pit.
inline constexpr Surface rosewood{{0.24f, 0.085f, 0.05f}, 0.36f, 0.0f, false};
inline constexpr Surface rosewoodEndGrain{{0.15f, 0.055f, 0.035f}, 0.55f, 0.0f, false};
// Tooled green leather of the backgammon field and its gilt border line.
inline constexpr Surface fieldLeather{{0.075f, 0.17f, 0.11f}, 0.8f, 0.0f, false};
inline constexpr Surface giltTooling{{0.62f, 0.46f, 0.2f}, 0.45f, 0.4f, false};
// Cast and polished brass.
inline constexpr Surface brass{{0.88f, 0.66f, 0.31f}, 0.28f, 1.0f, false};
inline constexpr Surface agedBrass{{0.62f, 0.44f, 0.2f}, 0.5f, 1.0f, false};
// Ivory and bone: the dice, the cube and the light inlays.
inline constexpr Surface ivory{{0.93f, 0.89f, 0.80f}, 0.32f, 0.0f, false};
inline constexpr Surface pipPaint{{0.05f, 0.04f, 0.035f}, 0.6f, 0.0f, false};
inline constexpr Surface lacquerNumeral{{0.11f, 0.065f, 0.035f}, 0.4f, 0.0f, false};
// Pale lacquered boxwood for pieces that the scene tints per seat.
inline constexpr Surface pieceLacquer{{0.92f, 0.90f, 0.85f}, 0.3f, 0.0f, false};
// The Babylonian board: bitumen body, lapis, shell and red limestone inlays.
inline constexpr Surface bitumen{{0.085f, 0.07f, 0.06f}, 0.62f, 0.0f, false};
inline constexpr Surface lapis{{0.09f, 0.2f, 0.55f}, 0.34f, 0.05f, false};
inline constexpr Surface shell{{0.94f, 0.91f, 0.84f}, 0.38f, 0.0f, false};
inline constexpr Surface redLimestone{{0.62f, 0.16f, 0.11f}, 0.55f, 0.0f, false};
inline constexpr Surface gold{{0.95f, 0.74f, 0.32f}, 0.22f, 1.0f, false};
inline constexpr Surface glowingGold{{0.98f, 0.76f, 0.34f}, 0.22f, 1.0f, true};
// Polished stone of the gems; the scene tints them jade or amber.
inline constexpr Surface polishedStone{{0.86f, 0.95f, 0.90f}, 0.12f, 0.2f, false};
// Silver of the goblet, and the wine in it.
inline constexpr Surface silver{{0.82f, 0.82f, 0.84f}, 0.26f, 1.0f, false};
inline constexpr Surface wine{{0.25f, 0.015f, 0.04f}, 0.08f, 0.0f, false};
// The lamp's flame.
inline constexpr Surface flame{{1.0f, 0.72f, 0.3f}, 1.0f, 0.0f, true};
inline constexpr Surface wick{{0.08f, 0.06f, 0.05f}, 0.9f, 0.0f, false};

} // namespace brimmoch::meshes::palette
