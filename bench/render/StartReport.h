#pragma once

// How a program started by bench_render_start tells the bench that its first frame has been
// presented: one byte on this descriptor, which the bench opens for it. A program started
// without the descriptor only draws.

namespace StartReport {

inline constexpr int descriptor = 3;

// Writes the byte when the descriptor is open; later calls do nothing.
void firstFramePresented();

} // namespace StartReport
