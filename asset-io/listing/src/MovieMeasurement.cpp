/*
 * Measures a finished movie file in the ISO base media layout. It finds the top-level movie box
 * without loading the media data and walks its nested boxes. It reads the overall duration from
 * the movie header and the audio presence from the handlers of the tracks. Size and frame rate
 * come from the first video track. Any part it cannot find keeps its zero or false default, so a
 * broken file still yields a measurement rather than an error.
 */
#include "asset-io/listing/TrailerWriter.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace VollarySubmissionMediaForge {

namespace {

// Far above the index of any trailer; a larger one is not read.
constexpr std::uint64_t maximumMovieBoxBytes = std::uint64_t{64} << 20;

// Most significant byte first. The caller must make sure four bytes exist at `offset`.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::uint64_t bigEndian64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return (std::uint64_t{bigEndian32(bytes, offset)} << 32) | bigEndian32(bytes, offset + 4);
}

// One box inside a parent's payload: its four-letter type and its own payload.
struct Box {
    std::string_view type;
    std::span<const std::uint8_t> payload;
};

// The boxes laid end to end in `bytes`; stops at the first that does not fit.
std::vector<Box> childBoxes(std::span<const std::uint8_t> bytes)
{
    std::vector<Box> boxes;
    std::size_t offset = 0;
    // Because each accepted box fits in what remains, `offset` never passes the end, so this
    // subtraction cannot wrap.
    while (bytes.size() - offset >= 8) {
        std::uint64_t size = bigEndian32(bytes, offset);
        std::size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, which makes a 16-byte header.
        if (size == 1) {
            if (bytes.size() - offset < 16) {
                break;
            }
            size = bigEndian64(bytes, offset + 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - offset;
        }
        // A size below its own header or beyond the parent ends the walk. For example, a box
        // declaring 16 bytes has an 8-byte payload.
        if (size < header || size > bytes.size() - offset) {
            break;
        }
        const std::string_view type(reinterpret_cast<const char*>(bytes.data()) + offset + 4, 4);
        boxes.push_back(
            {type, bytes.subspan(offset + header, static_cast<std::size_t>(size) - header)});
        offset += static_cast<std::size_t>(size);
    }
    return boxes;
}

std::optional<Box> childBox(std::span<const std::uint8_t> bytes, std::string_view type)
{
    for (const Box& box : childBoxes(bytes)) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

// Timescale and duration of a movie or media header, after its version and flags.
struct Timing {
    std::uint64_t timescale = 0;
    std::uint64_t duration = 0;
};

// Version 1 puts 64-bit creation and modification times after the four bytes of version and flags,
// so the timescale is at 20 and a 64-bit duration is at 24. Version 0 uses 32-bit fields, placing
// them at 12 and 16.
std::optional<Timing> headerTiming(std::span<const std::uint8_t> payload)
{
    // Any other version, or a payload too short for its layout, gives no timing.
    if (payload.size() >= 32 && payload[0] == 1) {
        return Timing{bigEndian32(payload, 20), bigEndian64(payload, 24)};
    }
    if (payload.size() >= 20 && payload[0] == 0) {
        return Timing{bigEndian32(payload, 12), bigEndian32(payload, 16)};
    }
    return std::nullopt;
}

// The top-level movie box, read from the file on its own.
std::optional<std::vector<std::uint8_t>> readMovieBox(const std::filesystem::path& movie)
{
    std::ifstream file(movie, std::ios::binary);
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(movie, error);
    if (!file || error) {
        return std::nullopt;
    }
    std::uint64_t offset = 0;
    // Only box headers are read here. Every box other than the movie box is skipped by seeking
    // past it, so a large media data box is never loaded.
    while (fileSize - offset >= 8) {
        std::uint8_t header[16];
        file.seekg(static_cast<std::streamoff>(offset));
        if (!file.read(reinterpret_cast<char*>(header), 8)) {
            return std::nullopt;
        }
        std::uint64_t size = bigEndian32(header, 0);
        std::uint64_t headerLength = 8;
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header) + 8, 8)) {
                return std::nullopt;
            }
            size = bigEndian64(header, 8);
            headerLength = 16;
        } else if (size == 0) {
            size = fileSize - offset;
        }
        if (size < headerLength || size > fileSize - offset) {
            return std::nullopt;
        }
        // The first movie box is returned. Its payload is read in a second pass from just after
        // its header.
        if (std::string_view(reinterpret_cast<const char*>(header) + 4, 4) == "moov") {
            if (size - headerLength > maximumMovieBoxBytes) {
                return std::nullopt;
            }
            std::vector<std::uint8_t> payload(static_cast<std::size_t>(size - headerLength));
            file.seekg(static_cast<std::streamoff>(offset + headerLength));
            if (!file.read(reinterpret_cast<char*>(payload.data()),
                           static_cast<std::streamsize>(payload.size()))) {
                return std::nullopt;
            }
            return payload;
        }
        // A box header that cannot be read, or whose size does not fit the file, ends the search
        // with no result.
        offset += size;
    }
    return std::nullopt;
}

// The handler type follows four bytes of version and flags and four predefined bytes, which is why
// at least 12 bytes are needed.
std::optional<std::string_view> handlerType(std::span<const std::uint8_t> media)
{
    const std::optional<Box> handler = childBox(media, "hdlr");
    if (!handler || handler->payload.size() < 12) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(handler->payload.data()) + 8, 4);
}

// Samples in the track's time-to-sample table.
std::uint64_t sampleCount(std::span<const std::uint8_t> media)
{
    const auto information = childBox(media, "minf");
    const auto sampleTable = information ? childBox(information->payload, "stbl") : std::nullopt;
    const auto timeToSample = sampleTable ? childBox(sampleTable->payload, "stts") : std::nullopt;
    if (!timeToSample || timeToSample->payload.size() < 8) {
        return 0;
    }
    const std::span<const std::uint8_t> table = timeToSample->payload;
    // Entries start at offset 8 and are 8 bytes each; the first word of each entry is its sample
    // count. With one entry of 900 the total is 900.
    const std::uint64_t entries = bigEndian32(table, 4);
    std::uint64_t samples = 0;
    // The loop stops at the declared entry count or at the end of the payload, whichever comes
    // first.
    for (std::uint64_t entry = 0; entry < entries && 8 + entry * 8 + 8 <= table.size(); ++entry) {
        samples += bigEndian32(table, static_cast<std::size_t>(8 + entry * 8));
    }
    return samples;
}

// The presentation size from a track header, 16.16 fixed point.
std::pair<double, double> trackSize(std::span<const std::uint8_t> track)
{
    const std::optional<Box> header = childBox(track, "tkhd");
    if (!header || header->payload.empty()) {
        return {0, 0};
    }
    // Width and height are the last two fields of the track header. They sit 12 bytes further on
    // in version 1 because of its longer times.
    const std::size_t widthOffset = header->payload[0] == 1 ? 88 : 76;
    if (header->payload.size() < widthOffset + 8) {
        return {0, 0};
    }
    // 16.16 fixed point: a raw 1920 × 65536 reads as 1920.0.
    return {bigEndian32(header->payload, widthOffset) / 65536.0,
            bigEndian32(header->payload, widthOffset + 4) / 65536.0};
}

// For example, 14.996 at scale 100 becomes 15.0, and 59.94 at scale 10 becomes 59.9.
double roundedTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

} // namespace

// The byte count is set first, so a file whose movie box cannot be read still reports its size,
// with every other field left at its default.
TrailerMeasurement measureMovie(const std::filesystem::path& movie)
{
    TrailerMeasurement measurement;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(movie, error);
    measurement.bytes = error ? 0 : static_cast<std::int64_t>(size);

    const std::optional<std::vector<std::uint8_t>> movieBox = readMovieBox(movie);
    if (!movieBox) {
        return measurement;
    }
    const auto header = childBox(*movieBox, "mvhd");
    const auto movieTiming = header ? headerTiming(header->payload) : std::nullopt;
    // A zero timescale would divide by zero, so the duration stays 0.
    if (movieTiming && movieTiming->timescale > 0) {
        measurement.dur = roundedTo(static_cast<double>(movieTiming->duration) /
                                        static_cast<double>(movieTiming->timescale),
                                    100);
    }
    bool videoMeasured = false;
    for (const Box& track : childBoxes(*movieBox)) {
        const auto media = track.type == "trak" ? childBox(track.payload, "mdia") : std::nullopt;
        const auto handler = media ? handlerType(media->payload) : std::nullopt;
        if (!handler) {
            continue;
        }
        // Any sound track sets audio, whatever its position among the tracks.
        if (*handler == "soun") {
            measurement.audio = true;
        }
        // Only the first video track is measured; later ones are skipped.
        if (*handler != "vide" || videoMeasured) {
            continue;
        }
        videoMeasured = true;
        const auto [width, height] = trackSize(track.payload);
        measurement.w = std::llround(width);
        measurement.h = std::llround(height);
        const auto mediaHeader = childBox(media->payload, "mdhd");
        const auto mediaTiming = mediaHeader ? headerTiming(mediaHeader->payload) : std::nullopt;
        if (mediaTiming && mediaTiming->timescale > 0 && mediaTiming->duration > 0) {
            const double seconds = static_cast<double>(mediaTiming->duration) /
                                   static_cast<double>(mediaTiming->timescale);
            // The rate is samples divided by media seconds. With 900 samples, a timescale of 600
            // and a duration of 9000, that is 900 / 15 = 60.0.
            measurement.fps =
                roundedTo(static_cast<double>(sampleCount(media->payload)) / seconds, 10);
        }
    }
    return measurement;
}

} // namespace VollarySubmissionMediaForge
