// The C library's allocator, set for how this program allocates.
#pragma once

namespace quillet::platform {

// Call once at start, before any other thread runs; the benchmarks call it too, so that
// they measure what the program does.
void tune_allocator();

}  // namespace quillet::platform
