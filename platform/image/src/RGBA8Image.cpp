/*
 * Checks consistency, computing width × height × 4 in 64 bits, so it cannot wrap.
 */
#include "platform/image/RGBA8Image.h"

namespace platform::image {

bool RGBA8Image::isValid() const
{
    return width > 0 && height > 0 &&
           pixels.size() == std::uint64_t{width} * std::uint64_t{height} * 4;
}

} // namespace platform::image
