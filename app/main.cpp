// The program's entry: the start-up hands over to the main window.
#include "core/startup/startup.h"
#include "platform/allocator.h"
#include "ui/app.h"

int main() {
    quillet::platform::tune_allocator();
    quillet::ui::start_toolkit_without_gl();
    return quillet::launch(quillet::ui::desktop_dialogs(), quillet::ui::run_main_window);
}
