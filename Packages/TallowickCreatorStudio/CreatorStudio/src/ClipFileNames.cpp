#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"

#include "platform/text/TextForms.h"

#include <string>

namespace ClipFileNames {

namespace {

// The longest file name Linux file systems take, in bytes.
constexpr std::size_t longestName = 255;
// Room for "-" and the number a taken name gets.
constexpr std::size_t suffixRoom = 8;
static_assert(largestNumber <= 9'999'999);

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

} // namespace ClipFileNames
