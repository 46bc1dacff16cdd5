#include "TwpakCommand.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/json/Json.h"

#include "tools/CommandLine.h"

#include <filesystem>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <vector>

namespace {

constexpr int success = 0;
constexpr int failure = 1;

std::filesystem::path pathOf(std::string_view argument)
{
    return std::filesystem::path(argument);
}

int pack(const std::filesystem::path& archive, const std::vector<std::string>& names,
         std::ostream& output, std::ostream& errors)
{
    std::vector<std::filesystem::path> files;
    for (const std::string_view name : names) {
        files.push_back(pathOf(name));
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
    std::string archive;
    std::vector<std::string> files;
    std::string name;
    std::string destination;
    commandline::CommandLine commandLine("twpak", "Packs, lists and extracts packed asset "
                                                  "archives (.twpak).");
    commandline::CommandLine& packCommand =
        commandLine.command("pack", "Packs the files into a new archive and prints its receipt");
    packCommand.operand("ARCHIVE", archive, "The archive to write");
    packCommand.operands("FILE", files, "The files to pack, under their file names");
    commandline::CommandLine& listCommand =
        commandLine.command("list", "Lists each entry's size, packed size, digest and name");
    listCommand.operand("ARCHIVE", archive, "The archive to read");
    commandline::CommandLine& extractCommand =
        commandLine.command("extract", "Writes one entry's content to a file");
    extractCommand.operand("ARCHIVE", archive, "The archive to read");
    extractCommand.operand("NAME", name, "The entry's name");
    extractCommand.operand("OUT", destination, "The file to write");
    if (const auto reading = commandLine.read(arguments, output, errors);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    if (packCommand.isChosen()) {
        return pack(pathOf(archive), files, output, errors);
    }
    if (listCommand.isChosen()) {
        return list(pathOf(archive), output, errors);
    }
    return extract(pathOf(archive), name, pathOf(destination), errors);
}
