#pragma once

// Text measured in user-perceived characters (extended grapheme clusters), as people count it.

#include "platform/text/UserPerceivedCharacters.h"

namespace telemetry {

using platform::text::characterBoundaries;
using platform::text::firstCharacters;
using platform::text::fromUTF8;
using platform::text::toUTF8;

} // namespace telemetry
