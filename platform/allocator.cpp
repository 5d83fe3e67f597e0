#include "allocator.h"

#include <malloc.h>

namespace quillet::platform {

void tune_allocator() {
    // glibc raises its mmap threshold to the size of the first large block freed; each sound
    // player's 10 MiB opening buffer then comes from a thread's heap and stays resident after
    // it is freed. A fixed threshold at that size still hands those back, while the blocks of
    // a big feed's parse (libxml2 holds a 5 MiB feed in an 8 MiB buffer) come from the heap:
    // a block mapped afresh for each parse costs a page fault per page touched.
    mallopt(M_MMAP_THRESHOLD, 10 << 20);
    // Above what a big feed's parse frees at once (its tree and records), so that the heaps
    // do not shrink after each such parse and fault their pages back in at the next.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // A feed's parse frees tens of thousands of small blocks at once. Kept in fast bins,
    // they are merged in one long pass at the next large request, which costs more than
    // merging each as it is freed (a 5 MiB feed parses in 18% less time).
    mallopt(M_MXFAST, 0);
}

}  // namespace quillet::platform
