#pragma once

// How the process's allocator places blocks of an image's size and more (decoded pictures,
// bitmaps, staging copies, a software GPU driver's textures, render targets and vertex
// buffers), and how much freed memory its heaps keep, first for the start and then for the
// frames.
//
// By default the allocator raises the size it maps on its own each time such a block is freed,
// and serves the next blocks of that size from its heap; their pages stay resident after they
// are freed, and a later block placed on them counts in full even where nothing writes it (a
// render target the first frames draw only part of, a swapchain image not yet shown). Mapped on
// its own, a block gives its pages back to the system when it is freed and holds only the pages
// written. So the start, which makes and frees many such blocks once, maps them on their own.
//
// The frames make and free the same blocks over and over: the driver's thread some MiB of them
// every frame, and a caller of offscreen frames an image each. A block mapped on its own, or
// the free top of a heap given back, is faulted in afresh the next frame, each page a trap and
// each return a flush of every core's address translations. So from the first frame on, heaps
// serve and keep them.

#include <cstddef>

namespace platform::LargeBlocks {

// For the start: the smallest block mapped on its own, and the free memory at a heap's top that
// it keeps for the next blocks.
inline constexpr std::size_t smallestMappedBlockOfTheStart = std::size_t{2} << 20;
inline constexpr std::size_t keptHeapTopOfTheStart = std::size_t{4} << 20;

// For the frames, likewise.
inline constexpr std::size_t smallestMappedBlockOfTheFrames = std::size_t{32} << 20;
inline constexpr std::size_t keptHeapTopOfTheFrames = std::size_t{32} << 20;

// From now on the whole process places its blocks for the start: called once at start, before
// the large blocks. False when the process's allocator takes no such settings (a sanitizer's
// own).
bool placeForTheStart();

// From now on the whole process places its blocks for the frames: called once the first frame
// is made. False as above.
bool placeForTheFrames();

} // namespace platform::LargeBlocks
