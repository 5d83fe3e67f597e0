#include "allocator.h"

#include <malloc.h>

namespace quillet::platform {

void tune_allocator() {
    // glibc raises its mmap threshold to the size of the first large block freed; each sound
    // player's 10 MiB opening buffer then comes from a thread's heap and stays resident after
    // it is freed. Fixed thresholds hand such blocks back, and the trim threshold keeps the
    // heaps from shrinking and growing again at every feed check.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    // A feed's parse frees tens of thousands of small blocks at once. Kept in fast bins,
    // they are merged in one long pass at the next large request, which costs more than
    // merging each as it is freed (a 5 MiB feed parses in 18% less time).
    mallopt(M_MXFAST, 0);
}

}  // namespace quillet::platform
