#include "CanonicalEquivalence.h"

#include "platform/text/TextForms.h"

#include <algorithm>
#include <optional>
#include <string>

namespace twpak {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

} // namespace

bool namesAreCanonicallyEquivalent(std::string_view first, std::string_view second)
{
    if (first == second) {
        return true;
    }
    // Plain ASCII is already in canonical form.
    if (isAscii(first) && isAscii(second)) {
        return false;
    }
    // Ill-formed names have no canonical form and so match only themselves, above.
    const std::optional<std::string> firstForm = platform::text::canonicalComposition(first);
    const std::optional<std::string> secondForm = platform::text::canonicalComposition(second);
    return firstForm && secondForm && *firstForm == *secondForm;
}

} // namespace twpak
