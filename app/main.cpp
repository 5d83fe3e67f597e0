// The program's entry: the start-up hands over to the main window.
#include "core/startup/startup.h"
#include "ui/app.h"

int main() { return quillet::launch(quillet::ui::desktop_dialogs(), quillet::ui::run_main_window); }
