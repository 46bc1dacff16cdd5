#pragma once

// The archive opens its files through the shared bounded file reading of platform/core.

#include "platform/core/RegularFileReader.h"

namespace twpak {

using platform::FileDescriptor;
using platform::openForReading;
using platform::regularFileSize;

} // namespace twpak
