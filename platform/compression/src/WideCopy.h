#pragma once

// The copies of the decoders' fast paths. They move whole 16-byte pieces, so they may read and
// write up to wideCopySlack bytes past the end of a copy: a decoder checks once that this much
// room follows a run of copies, and near the end of a buffer copies exactly instead
// (OutputWindow).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::compression {

constexpr std::size_t wideCopySlack = 32;

namespace wide {

constexpr std::size_t pieceSize = 16;

inline void copyPiece(std::uint8_t* target, const std::uint8_t* source)
{
    std::memcpy(target, source, pieceSize);
}

// Each piece's source ends at or before its target, so with a distance of at least one piece
// every byte read has been written. Most copies are short: the first piece goes alone, the rest
// two pieces a step.
inline void copyPieces(std::uint8_t* target, const std::uint8_t* source, const std::uint8_t* end)
{
    copyPiece(target, source);
    for (target += pieceSize, source += pieceSize; target < end;
         target += 2 * pieceSize, source += 2 * pieceSize) {
        copyPiece(target, source);
        copyPiece(target + pieceSize, source + pieceSize);
    }
}

// For a distance d below two pieces, whose match repeats a pattern of d bytes: the offsets
// i % d that spell out its first 8 bytes, the smallest whole numbers of periods that reach 8 and
// 16 bytes back, and the largest that fits in two pieces.
struct ShortDistances {
    std::array<std::array<std::uint8_t, 8>, 8> offsets{};
    std::array<std::uint8_t, pieceSize> periodsPastHalfPiece{};
    std::array<std::uint8_t, pieceSize> periodsPastOnePiece{};
    std::array<std::uint8_t, 2 * pieceSize> periodsWithinTwoPieces{};
};

constexpr ShortDistances shortDistances = [] {
    ShortDistances table;
    const auto periodsPast = [](std::size_t distance, std::size_t width) {
        return std::uint8_t((width + distance - 1) / distance * distance);
    };
    for (std::size_t distance = 1; distance < 2 * pieceSize; ++distance) {
        if (distance < 8) {
            for (std::size_t index = 0; index < 8; ++index) {
                table.offsets[distance][index] = std::uint8_t(index % distance);
            }
        }
        if (distance < pieceSize) {
            table.periodsPastHalfPiece[distance] = periodsPast(distance, pieceSize / 2);
            table.periodsPastOnePiece[distance] = periodsPast(distance, pieceSize);
        }
        table.periodsWithinTwoPieces[distance] = std::uint8_t(2 * pieceSize / distance * distance);
    }
    return table;
}();

// Writes the first two pieces of a match at a distance below two pieces. Once some bytes of the
// pattern are written, any whole number of periods back is as good a source as one, so each
// part copies from the nearest such distance that reaches back past its own width.
inline void spellShortMatch(std::uint8_t* target, std::size_t distance)
{
    if (distance >= pieceSize) {
        copyPiece(target, target - distance);
        copyPiece(target + pieceSize, target + pieceSize - distance);
        return;
    }
    if (distance >= 8) {
        std::memcpy(target, target - distance, 8);
    } else {
        const std::uint8_t* const pattern = target - distance;
        const auto& offsets = shortDistances.offsets[distance];
        for (std::size_t index = 0; index < 8; ++index) {
            target[index] = pattern[offsets[index]];
        }
    }
    std::memcpy(target + 8, target + 8 - shortDistances.periodsPastHalfPiece[distance], 8);
    copyPiece(target + pieceSize,
              target + pieceSize - shortDistances.periodsPastOnePiece[distance]);
}

} // namespace wide

// Literals from a buffer that does not overlap the target and has wideCopySlack readable bytes
// past the count.
inline void copyLiteralsWide(std::uint8_t* target, const std::uint8_t* source, std::size_t count)
{
    wide::copyPieces(target, source, target + count);
}

// A match from distance bytes back, distance in [1, bytes written before target]. A count of 0
// writes only slack.
inline void copyMatchWide(std::uint8_t* target, std::size_t distance, std::size_t count)
{
    std::uint8_t* const end = target + count;
    if (distance >= 2 * wide::pieceSize) {
        wide::copyPieces(target, target - distance, end);
        return;
    }
    wide::spellShortMatch(target, distance);
    // The two pieces written hold a whole number of periods at step, so they can be stored
    // again every step bytes; stores alone do not wait on the stores before them, as loads of
    // what was just written would.
    std::array<std::uint8_t, 2 * wide::pieceSize> pieces;
    std::memcpy(pieces.data(), target, pieces.size());
    const std::size_t step = wide::shortDistances.periodsWithinTwoPieces[distance];
    for (target += step; target < end; target += step) {
        std::memcpy(target, pieces.data(), pieces.size());
    }
}

} // namespace platform::compression
