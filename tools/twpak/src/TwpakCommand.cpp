/*
 * Implements the twpak command, whose three subcommands pack files into an archive, list its
 * entries and extract entries into a folder. pack hands the paths to the archive streamer, prints
 * its JSON receipt, then fails when fewer entries were packed than files given or an entry failed
 * its SHA-256 read-back. list and extract open the archive once and read its size and layout
 * through readHead; extract then picks entries with chosenEntries and writes them through an
 * AtomicFolderWriter that commits at the end. Every failure writes one line on errors and returns
 * 1.
 */
#include "TwpakCommand.h"

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/core/RegularFileReader.h"
#include "platform/json/Json.h"

#include "tools/CommandLine.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <utility>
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
    // The receipt's entry count is later compared with the size of this list.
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
    // The receipt is printed even when a check below then fails, so output shows what was packed.
    output << platform::json::encodePretty(receipt.toJSON()) << '\n';

    // Fewer entries than files means some were skipped: three files packed into two entries fail
    // here.
    if (receipt.entryCount < std::ssize(files)) {
        fmt::print(errors,
                   "twpak: packed {} of {} files; the others could not be read, were empty, were "
                   "not regular files or were too large\n",
                   receipt.entryCount, files.size());
        return failure;
    }
    // This check comes after the count, so a run that failed both reports only the missing files.
    if (!receipt.allSHA256Verified) {
        fmt::print(errors,
                   "twpak: {}: an entry did not read back intact (two files of the same name?)\n",
                   archive.string());
        return failure;
    }
    return success;
}

// An archive's size and layout, read from the start of its file without its payload.
struct ArchiveHead {
    // The whole file's size, passed on to readArchiveLayout and readEntryBlob.
    std::uint64_t size = 0;
    twpak::ArchiveLayout layout;
};

// The head of the archive open as `file`, or a message saying why there is none.
std::optional<ArchiveHead> readHead(const platform::FileDescriptor& file,
                                    const std::filesystem::path& archive, std::ostream& errors)
{
    // Without a size the archive cannot be read at all.
    const std::optional<std::uint64_t> size = platform::regularFileSize(file);
    if (!size) {
        fmt::print(errors, "twpak: cannot read {}\n", archive.string());
        return std::nullopt;
    }
    // The layout is read from the file's start using its size; no layout means the file is not an
    // archive.
    std::optional<twpak::ArchiveLayout> layout = twpak::readArchiveLayout(file, *size);
    if (!layout) {
        fmt::print(errors, "twpak: {} is not a packed asset archive\n", archive.string());
        return std::nullopt;
    }
    return ArchiveHead{*size, std::move(*layout)};
}

int list(const std::filesystem::path& archive, std::ostream& output, std::ostream& errors)
{
    const platform::FileDescriptor file = platform::openForReading(archive);
    const std::optional<ArchiveHead> head = readHead(file, archive, errors);
    if (!head) {
        return failure;
    }
    for (const TeskTWPakEntryV1085& entry : head->layout.manifest.entries) {
        // Two right-aligned 12-wide columns, uncompressed then compressed bytes, followed by
        // digest and name.
        fmt::print(output, "{:>12} {:>12} {} {}\n", entry.uncompressedBytes, entry.compressedBytes,
                   entry.sha256Hex, entry.name);
    }
    return success;
}

// The entries to write: the named ones, or every entry; each name once, as a reader finds it.
std::optional<std::vector<const TeskTWPakEntryV1085*>>
chosenEntries(const twpak::ArchiveLayout& layout, const std::vector<std::string>& names,
              const std::filesystem::path& archive, std::ostream& errors)
{
    std::vector<const TeskTWPakEntryV1085*> chosen;
    // With no names, an entry is taken only when findEntry returns that very entry, so of entries
    // sharing a name only the one a lookup finds is written, once.
    if (names.empty()) {
        for (const TeskTWPakEntryV1085& entry : layout.manifest.entries) {
            if (twpak::findEntry(layout.manifest, entry.name) == &entry) {
                chosen.push_back(&entry);
            }
        }
        return chosen;
    }
    for (const std::string& name : names) {
        const TeskTWPakEntryV1085* entry = twpak::findEntry(layout.manifest, name);
        // An unknown name fails the whole extraction before anything is written.
        if (!entry) {
            fmt::print(errors, "twpak: {} has no entry named {}\n", archive.string(), name);
            return std::nullopt;
        }
        // A name given twice finds the same entry both times and is written once.
        if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end()) {
            chosen.push_back(entry);
        }
    }
    return chosen;
}

// Reads the archive once: its layout, then each chosen entry's blob. Entries whose names would
// leave the folder and damaged entries are refused and not written, so a file of that name
// keeps whatever it held; every other entry is written in full. All are flushed to the disk
// together.
int extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
            const std::vector<std::string>& names, std::ostream& errors)
{
    // The same descriptor serves the layout and every blob read.
    const platform::FileDescriptor file = platform::openForReading(archive);
    const std::optional<ArchiveHead> head = readHead(file, archive, errors);
    if (!head) {
        return failure;
    }
    const std::optional<std::vector<const TeskTWPakEntryV1085*>> entries =
        chosenEntries(head->layout, names, archive, errors);
    if (!entries) {
        return failure;
    }
    // Refused or damaged entries set failure without stopping the others; the status is returned
    // after the commit.
    int status = success;
    // One buffer for every blob, so that no entry costs fresh memory for its compressed bytes.
    std::vector<std::uint8_t> blob;
    try {
        platform::AtomicFolderWriter writer(folder);
        for (const TeskTWPakEntryV1085* entry : *entries) {
            if (!platform::isPlainFileName(entry->name)) {
                // {:?} prints the name quoted and escaped, so separators or control characters in
                // it show plainly.
                fmt::print(errors,
                           "twpak: entry {:?} of {} is refused: its name leaves the folder\n",
                           entry->name, archive.string());
                status = failure;
                continue;
            }
            // A failed read skips verification; either failure leaves no content, and blob is
            // reused as the buffer for each entry.
            const std::optional<std::vector<std::uint8_t>> content =
                twpak::readEntryBlob(file, head->size, head->layout, *entry, blob)
                    ? TeskTWPakBinaryArchiveStreamerV1085::verifiedContent(blob, *entry)
                    : std::nullopt;
            if (!content) {
                fmt::print(errors,
                           "twpak: entry {} of {} is damaged: its size or digest does not match\n",
                           entry->name, archive.string());
                status = failure;
                continue;
            }
            // as_bytes gives the writer a byte view of the content without copying it.
            writer.add(entry->name, std::as_bytes(std::span(*content)));
        }
        // The commit runs even when some entries were refused, so the good ones are still written;
        // an exception before it skips it.
        writer.commit();
    } catch (const std::filesystem::filesystem_error& error) {
        // path1 names the file the error concerns, which may be inside the folder rather than the
        // archive.
        fmt::print(errors, "twpak: cannot write {}: {}\n", error.path1().string(),
                   error.code().message());
        return failure;
    }
    return status;
}

} // namespace

int runTwpak(std::span<const std::string_view> arguments, std::ostream& output,
             std::ostream& errors)
{
    // archive is bound by the ARCHIVE operand of every subcommand; the other variables belong to
    // one subcommand each.
    std::string archive;
    std::vector<std::string> files;
    std::string destination;
    std::vector<std::string> names;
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
        commandLine.command("extract", "Writes every entry, or the named ones, into a folder "
                                       "under their entry names");
    extractCommand.operand("ARCHIVE", archive, "The archive to read");
    extractCommand.operand("DIR", destination, "The folder to write into");
    // The final 0 lets extract take no names, which means every entry.
    extractCommand.operands("NAME", names, "The entries to write (all when none)", 0);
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
    // Reaching here with run and neither pack nor list chosen means extract.
    return extract(pathOf(archive), pathOf(destination), names, errors);
}
