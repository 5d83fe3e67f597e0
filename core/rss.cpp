// The program's entry: the launcher hands over to the window layer.
#include "core/prlrmvbt.h"
#include "window/wxe.h"

int main() {
    quillet::wxe::install_desktop_hooks();
    return quillet::prlrmvbt::rss([] { quillet::wxe::openit(); });
}
