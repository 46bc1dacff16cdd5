#include "platform/core/LargeBlocks.h"

#include <malloc.h>

namespace platform::LargeBlocks {

bool mapEachOnItsOwn()
{
    // A fixed threshold also stops the allocator from raising it as blocks are freed.
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(smallestMappedBlock)) == 1;
}

} // namespace platform::LargeBlocks
