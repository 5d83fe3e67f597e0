// The way back from the settings screens to the main screen.
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

namespace quillet {

void Mywin::endsettings(wxCommandEvent&) {
    if (!panel2) return;
    times = nullptr;
    back_to_main(panel2);
}

}  // namespace quillet
