#include "platform/core/LargeBlocks.h"
#include "platform/core/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// What resident memory falls by when a frame's worth of blocks, an image's and smaller ones,
// are freed (last made first, so that they join the heap's top where they come from it).
std::int64_t residentFallAfterAFramesBlocks()
{
    std::vector<void*> blocks{writtenBlock(6 * mebibyte)};
    for (int block = 0; block < 24; ++block) {
        blocks.push_back(writtenBlock(256 * 1024));
    }
    for (void* block : blocks) {
        EXPECT_NE(block, nullptr);
    }
    const std::int64_t whileHeld = residentBytes();
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        std::free(*block);
    }
    EXPECT_GT(whileHeld, 0);
    return whileHeld - residentBytes();
}

} // namespace

TEST(LargeBlocks, AFreedBlockOfTheStartGivesItsPagesBack)
{
    if (!platform::LargeBlocks::placeForTheStart()) {
        GTEST_SKIP() << "this process's allocator places blocks itself";
    }
    // A larger block freed first is what makes the default allocator keep later ones in its
    // heap.
    std::free(writtenBlock(3 * platform::LargeBlocks::smallestMappedBlockOfTheStart));
    const std::size_t size = platform::LargeBlocks::smallestMappedBlockOfTheStart + 2 * mebibyte;
    void* const block = writtenBlock(size);
    ASSERT_NE(block, nullptr);
    const std::int64_t whileHeld = residentBytes();
    std::free(block);
    const std::int64_t afterFree = residentBytes();
    ASSERT_GT(whileHeld, 0);
    EXPECT_GE(whileHeld - afterFree, static_cast<std::int64_t>(size - mebibyte));
    EXPECT_GE(residentFallAfterAFramesBlocks(), static_cast<std::int64_t>(5 * mebibyte));
}

TEST(LargeBlocks, TheFramesBlocksStayForTheNextFrame)
{
    if (!platform::LargeBlocks::placeForTheFrames()) {
        GTEST_SKIP() << "this process's allocator places blocks itself";
    }
    // The first frame's blocks place the heap's top; the next frames' are served from it.
    residentFallAfterAFramesBlocks();
    EXPECT_LT(residentFallAfterAFramesBlocks(), static_cast<std::int64_t>(mebibyte))
        << "12 MiB of a frame's blocks were given back";
    platform::LargeBlocks::placeForTheStart();
}
