#include "LzfseCommand.h"

#include "platform/compression/Lzfse.h"
#include "platform/core/AtomicFileWriter.h"

#include "tools/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int success = 0;
constexpr int failure = 1;

// Decoding takes the size that the stream's block headers state; without one it starts from a
// guess and doubles it while the output fills it.
constexpr std::size_t expansionGuess = 4;
constexpr std::size_t smallestDecodeBuffer = 64 * 1024;

std::optional<std::vector<std::uint8_t>> readInput(const std::string& path, std::ostream& errors)
{
    try {
        return platform::readFile(path);
    } catch (const std::filesystem::filesystem_error& error) {
        errors << "lzfse: cannot read " << path << ": " << error.code().message() << "\n";
        return std::nullopt;
    }
}

bool writeOutput(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& errors)
{
    try {
        platform::writeFileAtomically(path, std::as_bytes(bytes));
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        errors << "lzfse: cannot write " << path << ": " << error.code().message() << "\n";
        return false;
    }
}

int encode(const std::string& input, const std::string& output, std::ostream& errors)
{
    const auto content = readInput(input, errors);
    if (!content) {
        return failure;
    }
    if (content->empty()) {
        errors << "lzfse: " << input << " is empty; an LZFSE stream needs at least one byte\n";
        return failure;
    }
    const std::vector<std::uint8_t> stream = platform::compression::lzfseEncode(*content);
    return writeOutput(output, stream, errors) ? success : failure;
}

// A destination that is not cleared first: the decoder writes every byte it reports.
struct DecodeBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t written = 0;
};

DecodeBuffer decodeInto(std::size_t capacity, std::span<const std::uint8_t> stream)
{
    DecodeBuffer buffer{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), capacity, 0};
    buffer.written =
        platform::compression::lzfseDecodeBuffer(std::span(buffer.bytes.get(), capacity), stream);
    return buffer;
}

// Decodes into a buffer that starts from a guess at the decoded size and doubles while the
// output fills it, up to largest.
DecodeBuffer decodeGrowing(std::span<const std::uint8_t> stream, std::size_t largest)
{
    std::size_t capacity = stream.size() > largest / expansionGuess
                               ? largest
                               : std::max(smallestDecodeBuffer, stream.size() * expansionGuess);
    capacity = std::min(capacity, largest);
    while (true) {
        DecodeBuffer buffer = decodeInto(capacity, stream);
        if (buffer.written == 0 || buffer.written < capacity || capacity == largest) {
            return buffer;
        }
        capacity = capacity > largest / 2 ? largest : 2 * capacity;
    }
}

int decode(const std::string& input, const std::string& output, std::ostream& errors,
           std::size_t decodedSizeCap)
{
    const auto stream = readInput(input, errors);
    if (!stream) {
        return failure;
    }
    // One byte beyond the cap tells a stream that fills the cap from one that exceeds it, and one
    // beyond the stated size a stream that keeps to it from one that does not.
    const std::size_t largest = decodedSizeCap + 1;
    const auto stated = platform::compression::lzfseStatedDecodedSize(*stream);
    DecodeBuffer buffer;
    if (stated && *stated < largest) {
        buffer = decodeInto(std::size_t(*stated) + 1, *stream);
    }
    // Headers that are missing, malformed or state more than the cap leave only the guess; so
    // does a stream that decodes past what they state, which the decoder does not let happen.
    if (!buffer.bytes || (buffer.written != 0 && buffer.written == buffer.capacity)) {
        buffer = decodeGrowing(*stream, largest);
    }
    if (buffer.written == 0) {
        errors << "lzfse: " << input
               << " is not a valid LZFSE stream (it is corrupt, truncated or empty)\n";
        return failure;
    }
    if (buffer.written == largest) {
        errors << "lzfse: " << input << " decodes to more than the cap of " << decodedSizeCap
               << " bytes\n";
        return failure;
    }
    const std::span<const std::uint8_t> content(buffer.bytes.get(), buffer.written);
    return writeOutput(output, content, errors) ? success : failure;
}

} // namespace

int runLzfse(std::span<const std::string_view> arguments, std::ostream& output,
             std::ostream& errors, std::size_t decodedSizeCap)
{
    std::string input;
    std::string destination;
    commandline::CommandLine commandLine("lzfse", "Encodes and decodes LZFSE streams.");
    commandline::CommandLine& encodeCommand =
        commandLine.command("encode", "Writes IN as an LZFSE stream to OUT");
    commandline::CommandLine& decodeCommand =
        commandLine.command("decode", "Writes the content of the LZFSE stream IN to OUT, up to " +
                                          std::to_string(decodedSizeCap) +
                                          " decoded bytes; larger streams are "
                                          "refused");
    for (commandline::CommandLine* command : {&encodeCommand, &decodeCommand}) {
        command->operand("IN", input, "The file to read");
        command->operand("OUT", destination, "The file to write");
    }
    if (const auto reading = commandLine.read(arguments, output, errors);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    if (encodeCommand.isChosen()) {
        return encode(input, destination, errors);
    }
    return decode(input, destination, errors, decodedSizeCap);
}
