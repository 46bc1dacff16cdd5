#include "TwpakCommand.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/json/Json.h"

#include <filesystem>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <vector>

namespace {

constexpr int success = 0;
constexpr int failure = 1;
constexpr int usageError = 2;

constexpr std::string_view usage = "usage: twpak pack ARCHIVE FILE...\n"
                                   "       twpak list ARCHIVE\n"
                                   "       twpak extract ARCHIVE NAME OUT\n";

std::filesystem::path pathOf(std::string_view argument)
{
    return std::filesystem::path(argument);
}

int pack(std::span<const std::string_view> arguments, std::ostream& output, std::ostream& errors)
{
    const std::filesystem::path archive = pathOf(arguments.front());
    std::vector<std::filesystem::path> files;
    for (const std::string_view argument : arguments.subspan(1)) {
        files.push_back(pathOf(argument));
    }

    TeskTWPakStreamReceiptV1085 receipt;
    try {
        receipt = TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(files, archive, nullptr);
    } catch (const std::filesystem::filesystem_error& error) {
        fmt::print(errors, "twpak: cannot write {}: {}\n", archive.string(),
                   error.code().message());
        return failure;
    } catch (const platform::json::EncodingError& error) {
        fmt::print(errors, "twpak: cannot encode the manifest of {}: {}\n", archive.string(),
                   error.what());
        return failure;
    }
    output << platform::json::encodePretty(receipt.toJSON()) << '\n';

    if (receipt.entryCount < std::ssize(files)) {
        fmt::print(errors,
                   "twpak: packed {} of {} files; the others could not be read, were empty, were "
                   "not regular files or were too large\n",
                   receipt.entryCount, files.size());
        return failure;
    }
    if (!receipt.allSHA256Verified) {
        fmt::print(errors,
                   "twpak: {}: an entry did not read back intact (two files of the same name?)\n",
                   archive.string());
        return failure;
    }
    return success;
}

// The archive's layout, or a message saying why there is none.
std::optional<twpak::ArchiveLayout> readLayout(const std::filesystem::path& archive,
                                               std::ostream& errors)
{
    const std::optional<std::vector<std::uint8_t>> bytes = twpak::readArchiveFile(archive);
    if (!bytes) {
        fmt::print(errors, "twpak: cannot read {}\n", archive.string());
        return std::nullopt;
    }
    std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(*bytes);
    if (!layout) {
        fmt::print(errors, "twpak: {} is not a packed asset archive\n", archive.string());
    }
    return layout;
}

int list(const std::filesystem::path& archive, std::ostream& output, std::ostream& errors)
{
    const std::optional<twpak::ArchiveLayout> layout = readLayout(archive, errors);
    if (!layout) {
        return failure;
    }
    for (const TeskTWPakEntryV1085& entry : layout->manifest.entries) {
        fmt::print(output, "{:>12} {:>12} {} {}\n", entry.uncompressedBytes, entry.compressedBytes,
                   entry.sha256Hex, entry.name);
    }
    return success;
}

int extract(const std::filesystem::path& archive, std::string_view name,
            const std::filesystem::path& destination, std::ostream& errors)
{
    const std::optional<twpak::ArchiveLayout> layout = readLayout(archive, errors);
    if (!layout) {
        return failure;
    }
    if (!twpak::findEntry(layout->manifest, name)) {
        fmt::print(errors, "twpak: {} has no entry named {}\n", archive.string(), name);
        return failure;
    }
    const std::optional<std::vector<std::uint8_t>> bytes =
        TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(name, archive);
    if (!bytes) {
        fmt::print(errors, "twpak: entry {} of {} is damaged: its size or digest does not match\n",
                   name, archive.string());
        return failure;
    }
    try {
        platform::writeFileAtomically(destination, std::as_bytes(std::span(*bytes)));
    } catch (const std::filesystem::filesystem_error& error) {
        fmt::print(errors, "twpak: cannot write {}: {}\n", destination.string(),
                   error.code().message());
        return failure;
    }
    return success;
}

} // namespace

int runTwpak(std::span<const std::string_view> arguments, std::ostream& output,
             std::ostream& errors)
{
    const std::string_view command = arguments.empty() ? std::string_view() : arguments.front();
    const std::span<const std::string_view> operands =
        arguments.empty() ? arguments : arguments.subspan(1);
    if (command == "pack" && operands.size() >= 2) {
        return pack(operands, output, errors);
    }
    if (command == "list" && operands.size() == 1) {
        return list(pathOf(operands[0]), output, errors);
    }
    if (command == "extract" && operands.size() == 3) {
        return extract(pathOf(operands[0]), operands[1], pathOf(operands[2]), errors);
    }

    if (!command.empty() && command != "pack" && command != "list" && command != "extract") {
        fmt::print(errors, "twpak: unknown command {}\n", command);
    }
    errors << usage;
    return usageError;
}
