// The program's entry: the start-up hands over to the main window.
#include "core/startup/startup.h"
#include "ui/app.h"

#include <malloc.h>

namespace {
// glibc raises its mmap threshold to the size of the first large block freed; each sound
// player's 10 MiB opening buffer then comes from a thread's heap and stays resident after
// it is freed. Fixed thresholds hand such blocks back, and the trim threshold keeps the
// heaps from shrinking and growing again at every feed check.
void hand_large_blocks_back() {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
}
}  // namespace

int main() {
    hand_large_blocks_back();
    quillet::ui::start_toolkit_without_gl();
    return quillet::launch(quillet::ui::desktop_dialogs(), quillet::ui::run_main_window);
}
