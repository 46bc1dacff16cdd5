#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"

#include "platform/text/TextForms.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ClipFileNames {

namespace {

// The longest file name Linux file systems take, in bytes.
constexpr std::size_t longestName = 255;
// Room for "-" and the number reserveUniqueFile may add.
constexpr std::size_t suffixRoom = 8;
constexpr int largestSuffix = 9999;

} // namespace

std::string safeTitle(std::string_view gameTitle, std::size_t bytesAfterTitle)
{
    std::string title(gameTitle);
    for (char& character : title) {
        if (character == ' ' || character == '/' || character == '\0') {
            character = '_';
        }
    }
    const std::size_t room =
        longestName > bytesAfterTitle + suffixRoom ? longestName - bytesAfterTitle - suffixRoom : 0;
    title.resize(platform::text::wholeCharactersWithin(title, room).size());
    return title;
}

std::string clipName(std::string_view gameTitle, std::string_view infix, std::int64_t seconds)
{
    const std::string tail = std::string(infix) + std::to_string(seconds) + ".mp4";
    return safeTitle(gameTitle, tail.size()) + tail;
}

std::filesystem::path reserveUniqueFile(const std::filesystem::path& folder,
                                        const std::string& name)
{
    const std::filesystem::path plain(name);
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int suffix = 1; suffix <= largestSuffix; ++suffix) {
        const std::filesystem::path candidate =
            folder / (suffix == 1 ? name : stem + "-" + std::to_string(suffix) + extension);
        // O_EXCL makes taking the name and creating the file one step, also between processes.
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return candidate;
        }
        if (errno != EEXIST) {
            throw std::filesystem::filesystem_error(
                "cannot create the clip file", candidate,
                std::error_code(errno, std::generic_category()));
        }
    }
    throw std::filesystem::filesystem_error("every name for the clip is taken", folder / name,
                                            std::make_error_code(std::errc::file_exists));
}

} // namespace ClipFileNames
