#include "platform/vision/TextRecognition.h"

#include "platform/text/UserPerceivedCharacters.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace platform::vision {

bool holdsLetterOrDigit(std::string_view text)
{
    const icu::UnicodeString unicode = platform::text::fromUTF8(text);
    for (std::int32_t index = 0; index < unicode.length();) {
        const UChar32 codePoint = unicode.char32At(index);
        // The replacement character of an ill-formed byte is a symbol, so it never counts.
        if (u_isalnum(codePoint) != 0) {
            return true;
        }
        index += U16_LENGTH(codePoint);
    }
    return false;
}

} // namespace platform::vision
