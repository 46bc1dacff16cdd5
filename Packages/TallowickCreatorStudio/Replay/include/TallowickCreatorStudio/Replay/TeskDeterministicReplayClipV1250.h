#pragma once

// A deterministic replay clip: the seed a run started from, one input frame per tick and the
// ticks worth showing. Replaying the inputs from the seed reproduces the run.
//
// Binary form, little-endian and packed: the magic "PRWT", the seed (u64), the frame count N
// (u32) and the bookmark count B (u32), then N frames of 8 bytes and B bookmarks as u32. The
// title is not part of it.

#include "TallowickCreatorStudio/Replay/TeskReplayInputFrameV1250.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TeskDeterministicReplayClipV1250 {
public:
    // The bytes "PRWT" read as a little-endian 32-bit integer.
    static constexpr std::uint32_t magic = 0x54575250;
    static constexpr std::size_t headerSize = 20;

    TeskDeterministicReplayClipV1250(std::uint64_t seed, std::string title,
                                     std::vector<TeskReplayInputFrameV1250> frames,
                                     std::vector<std::int64_t> highlightTickBookmarks);

    std::uint64_t seed() const { return m_seed; }
    const std::string& title() const { return m_title; }

    // In tick order.
    std::vector<TeskReplayInputFrameV1250> frames;
    std::vector<std::int64_t> highlightTickBookmarks;

    // Bookmarks outside 0 ... 4294967295 are written as the nearer end. Throws
    // std::length_error for 2^32 frames or bookmarks or more, which the form cannot count.
    std::vector<std::uint8_t> encodeCompactBinary() const;

    // None when the data is shorter than its header or its announced content, or does not
    // begin with the magic; bytes after the content are ignored and every pad reads as 0.
    // Never throws for any input.
    static std::optional<TeskDeterministicReplayClipV1250>
    decodeCompactBinary(std::span<const std::uint8_t> data, std::string title);

    bool operator==(const TeskDeterministicReplayClipV1250&) const = default;

private:
    std::uint64_t m_seed;
    std::string m_title;
};
