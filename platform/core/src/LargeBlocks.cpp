#include "platform/core/LargeBlocks.h"

#include <malloc.h>

namespace platform::LargeBlocks {

namespace {

bool place(std::size_t smallestMappedBlock, std::size_t keptHeapTop)
{
    // Fixed thresholds also stop the allocator from raising either as blocks are freed.
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(smallestMappedBlock)) == 1 &&
           mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptHeapTop)) == 1;
}

} // namespace

bool placeForTheStart()
{
    return place(smallestMappedBlockOfTheStart, keptHeapTopOfTheStart);
}

bool placeForTheFrames()
{
    return place(smallestMappedBlockOfTheFrames, keptHeapTopOfTheFrames);
}

} // namespace platform::LargeBlocks
