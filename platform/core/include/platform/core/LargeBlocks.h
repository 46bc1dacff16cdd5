#pragma once

// How the process's allocator places blocks of an image's size and more (decoded pictures,
// bitmaps, staging copies, a software GPU driver's textures and render targets).
//
// By default the allocator raises the size it maps on its own each time such a block is freed,
// and serves the next blocks of that size from its heap; their pages stay resident after they
// are freed, and a later block placed on them counts in full even where nothing writes it (a
// render target the first frames draw only part of, a swapchain image not yet shown). Mapped on
// its own, a block gives its pages back to the system when it is freed and holds only the pages
// written.

#include <cstddef>

namespace platform::LargeBlocks {

// The smallest block that is mapped on its own.
inline constexpr std::size_t smallestMappedBlock = std::size_t{2} << 20;

// From now on every block of smallestMappedBlock or more is mapped on its own, for the whole
// process. Called once at start, before the large blocks. False when the process's allocator
// takes no such setting (a sanitizer's own).
bool mapEachOnItsOwn();

} // namespace platform::LargeBlocks
