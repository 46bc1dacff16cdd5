// Feeds arbitrary files to the replay clip reader. It must refuse exactly the files that are
// shorter than their header or announced content or carry another magic, and allocate nothing
// for content that is not there. A clip it gives holds every announced frame and bookmark;
// written again it must give the file's content byte for byte, its pads cleared, and that
// must read back as the same clip.

#include "TallowickCreatorStudio/Replay/TeskDeterministicReplayClipV1250.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using Clip = TeskDeterministicReplayClipV1250;

constexpr std::size_t frameSize = 8;
constexpr std::size_t padOffsetInFrame = 7;
constexpr std::size_t bookmarkSize = 4;
const std::string title = "Fuzzed clip";

std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                               std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < width; ++index) {
        value |= std::uint64_t{bytes[offset + index]} << (8 * index);
    }
    return value;
}

struct Header {
    std::uint64_t seed = 0;
    std::uint64_t frameCount = 0;
    std::uint64_t bookmarkCount = 0;
    std::uint64_t contentSize = 0;
};

std::optional<Header> readHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < Clip::headerSize || readLittleEndian(file, 0, 4) != Clip::magic) {
        return std::nullopt;
    }
    Header header;
    header.seed = readLittleEndian(file, 4, 8);
    header.frameCount = readLittleEndian(file, 12, 4);
    header.bookmarkCount = readLittleEndian(file, 16, 4);
    header.contentSize =
        Clip::headerSize + frameSize * header.frameCount + bookmarkSize * header.bookmarkCount;
    return header;
}

void checkClip(const Clip& clip, const Header& header)
{
    if (clip.seed() != header.seed || clip.title() != title ||
        clip.frames.size() != header.frameCount ||
        clip.highlightTickBookmarks.size() != header.bookmarkCount) {
        std::abort();
    }
    for (const TeskReplayInputFrameV1250& frame : clip.frames) {
        if (frame.pad != 0) {
            std::abort();
        }
    }
    for (const std::int64_t tick : clip.highlightTickBookmarks) {
        if (tick < 0 || tick > 0xFFFFFFFF) {
            std::abort();
        }
    }
}

void checkRewrite(const Clip& clip, std::span<const std::uint8_t> file, const Header& header)
{
    std::vector<std::uint8_t> expected(
        file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.contentSize));
    for (std::uint64_t frame = 0; frame < header.frameCount; ++frame) {
        expected[Clip::headerSize + frame * frameSize + padOffsetInFrame] = 0;
    }
    const std::vector<std::uint8_t> written = clip.encodeCompactBinary();
    if (written != expected) {
        std::abort();
    }
    const std::optional<Clip> reread = Clip::decodeCompactBinary(written, title);
    if (!reread || !(*reread == clip)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const std::optional<Clip> clip = Clip::decodeCompactBinary(file, title);
    const std::optional<Header> header = readHeader(file);
    const bool whole = header && header->contentSize <= file.size();
    if (clip.has_value() != whole) {
        std::abort();
    }
    if (clip) {
        checkClip(*clip, *header);
        checkRewrite(*clip, file, *header);
    }
    return 0;
}
