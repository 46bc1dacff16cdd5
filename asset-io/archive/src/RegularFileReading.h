#pragma once

// Archives and loose entries are read whole, as regular files of bounded size only.

#include "platform/core/RegularFileReader.h"

namespace twpak {

using platform::readRegularFile;

} // namespace twpak
