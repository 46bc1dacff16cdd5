/*
 * Encodes a replay clip to the packed little-endian form described with the class, and decodes
 * that form back. Encoding checks both counts before any byte is written, then writes the header,
 * each frame field by field and each bookmark clamped to 32 bits. Decoding checks the header size,
 * the magic and the full announced content size before allocating, then reads frames and bookmarks
 * in the same order. The title never enters the bytes; decodeCompactBinary takes it as an
 * argument.
 */
#include "TallowickCreatorStudio/Replay/TeskDeterministicReplayClipV1250.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::size_t frameSize = 8;
constexpr std::size_t bookmarkSize = 4;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    template <class Integer> void write(Integer value)
    {
        // Converting to the unsigned type of the same width keeps the two's-complement bits of a
        // signed value, so an int8 of -1 is written as 0xFF and the shifts stay defined.
        auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
        for (std::size_t index = 0; index < sizeof(Integer); ++index) {
            m_bytes.push_back(static_cast<std::uint8_t>(bits & 0xFFu));
            // The shift promotes to int for narrow types, so the result is cast back to the
            // unsigned width before the next byte is taken.
            bits = static_cast<decltype(bits)>(bits >> 8);
        }
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

// Reads from a span whose length the caller has already checked.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    template <class Integer> Integer read()
    {
        std::make_unsigned_t<Integer> bits = 0;
        for (std::size_t index = 0; index < sizeof(Integer); ++index) {
            // Each byte is widened to the full unsigned width before shifting, so a shift of 56
            // for the last byte of a u64 does not overflow a promoted int. Bytes 0x34 then 0x12
            // give 0x1234.
            bits = static_cast<decltype(bits)>(
                bits | static_cast<decltype(bits)>(m_bytes[m_offset + index]) << (8 * index));
        }
        m_offset += sizeof(Integer);
        // The unsigned-to-signed conversion wraps modulo 2^N, so 0xFF read as int8 gives -1, the
        // inverse of the writer.
        return static_cast<Integer>(bits);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

// Guards the two u32 count fields. A clip with 2^32 frames or bookmarks throws rather than being
// silently truncated.
std::uint32_t countField(std::size_t count)
{
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("A replay clip counts at most 4294967295 frames and bookmarks");
    }
    return static_cast<std::uint32_t>(count);
}

// Out-of-range ticks go to the nearer end: -5 becomes 0 and 2^40 becomes 4294967295. Decoding
// therefore cannot restore them.
std::uint32_t bookmarkField(std::int64_t tick)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(tick, 0, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

TeskDeterministicReplayClipV1250::TeskDeterministicReplayClipV1250(
    std::uint64_t seed, std::string title, std::vector<TeskReplayInputFrameV1250> frames,
    std::vector<std::int64_t> highlightTickBookmarks)
    : frames(std::move(frames))
    , highlightTickBookmarks(std::move(highlightTickBookmarks))
    , m_seed(seed)
    , m_title(std::move(title))
{
}

std::vector<std::uint8_t> TeskDeterministicReplayClipV1250::encodeCompactBinary() const
{
    // Both counts are checked before anything is reserved, so an oversized clip throws without
    // allocating.
    const std::uint32_t frameCount = countField(frames.size());
    const std::uint32_t bookmarkCount = countField(highlightTickBookmarks.size());

    std::vector<std::uint8_t> bytes;
    // The reserve is exact. For one frame and three bookmarks it is 20 + 8 + 12 = 40 bytes.
    bytes.reserve(headerSize + frameSize * frames.size() +
                  bookmarkSize * highlightTickBookmarks.size());
    LittleEndianWriter writer(bytes);
    writer.write(magic);
    writer.write(m_seed);
    writer.write(frameCount);
    writer.write(bookmarkCount);
    // Frame fields go out in declaration order, two, one, one, two, one and one bytes, giving
    // eight per frame. The pad is written as stored even though decoding discards it.
    for (const TeskReplayInputFrameV1250& frame : frames) {
        writer.write(frame.dtMs);
        writer.write(frame.moveForwardQ);
        writer.write(frame.moveStrafeQ);
        writer.write(frame.yawDeltaQ);
        writer.write(frame.actionMask);
        writer.write(frame.pad);
    }
    for (const std::int64_t tick : highlightTickBookmarks) {
        writer.write(bookmarkField(tick));
    }
    return bytes;
}

std::optional<TeskDeterministicReplayClipV1250>
TeskDeterministicReplayClipV1250::decodeCompactBinary(std::span<const std::uint8_t> data,
                                                      std::string title)
{
    // The header must be complete before any field is read, since the reader does no bounds checks
    // of its own.
    if (data.size() < headerSize) {
        return std::nullopt;
    }
    LittleEndianReader reader(data);
    if (reader.read<std::uint32_t>() != magic) {
        return std::nullopt;
    }
    const auto seed = reader.read<std::uint64_t>();
    const auto frameCount = reader.read<std::uint32_t>();
    const auto bookmarkCount = reader.read<std::uint32_t>();

    // At most 20 + 12 x (2^32 - 1) bytes, which 64 bits hold. The content must be present
    // before anything is allocated for it, so a short file cannot announce a huge clip.
    const std::uint64_t contentSize = std::uint64_t{headerSize} +
                                      std::uint64_t{frameSize} * frameCount +
                                      std::uint64_t{bookmarkSize} * bookmarkCount;
    // For example, one frame and two bookmarks need 20 + 8 + 8 = 36 bytes, so 35 bytes give none.
    // Anything beyond the content is left unread.
    if (data.size() < contentSize) {
        return std::nullopt;
    }

    std::vector<TeskReplayInputFrameV1250> frames(frameCount);
    for (TeskReplayInputFrameV1250& frame : frames) {
        frame.dtMs = reader.read<std::uint16_t>();
        frame.moveForwardQ = reader.read<std::int8_t>();
        frame.moveStrafeQ = reader.read<std::int8_t>();
        frame.yawDeltaQ = reader.read<std::int16_t>();
        frame.actionMask = reader.read<std::uint8_t>();
        // The pad carries nothing; whatever a file holds there is dropped.
        reader.read<std::uint8_t>();
        frame.pad = 0;
    }
    std::vector<std::int64_t> bookmarks(bookmarkCount);
    for (std::int64_t& tick : bookmarks) {
        // Every stored u32 fits in int64 as a non-negative tick.
        tick = reader.read<std::uint32_t>();
    }

    return TeskDeterministicReplayClipV1250(seed, std::move(title), std::move(frames),
                                            std::move(bookmarks));
}
