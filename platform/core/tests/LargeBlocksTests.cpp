#include "platform/core/LargeBlocks.h"
#include "platform/core/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

std::int64_t residentBytes()
{
    return static_cast<std::int64_t>(platform::ProcessInfo::shared().physicalFootprintBytes());
}

// A block written in full, so that every page of it is resident.
void* writtenBlock(std::size_t size)
{
    void* volatile block = std::malloc(size);
    if (block != nullptr) {
        std::memset(block, 0x5a, size);
    }
    return block;
}

} // namespace

TEST(LargeBlocks, FreedBlockGivesItsPagesBack)
{
    if (!platform::LargeBlocks::mapEachOnItsOwn()) {
        GTEST_SKIP() << "this process's allocator places blocks itself";
    }
    // A larger block freed first is what makes the default allocator keep later ones in its
    // heap.
    std::free(writtenBlock(3 * platform::LargeBlocks::smallestMappedBlock));
    const std::size_t size = platform::LargeBlocks::smallestMappedBlock + 2 * mebibyte;
    void* const block = writtenBlock(size);
    ASSERT_NE(block, nullptr);
    const std::int64_t whileHeld = residentBytes();
    std::free(block);
    const std::int64_t afterFree = residentBytes();
    ASSERT_GT(whileHeld, 0);
    EXPECT_GE(whileHeld - afterFree, static_cast<std::int64_t>(size - mebibyte));
}
