// Window benchmarks run unattended: a modal dialog would wait for ever for a user, so
// the first one that opens ends the benchmark as a failure, saying what it was.
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>

namespace quillet::bench {

class fail_on_dialogs : public wxModalDialogHook {
public:
    fail_on_dialogs() { Register(); }
    ~fail_on_dialogs() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        std::fprintf(stderr, "A dialog opened and would wait for a user: %s %s\n", dialog->GetTitle().utf8_str().data(),
                     box ? box->GetMessage().utf8_str().data() : "");
        std::_Exit(1);
    }
    void Exit(wxDialog*) override {}
};

}  // namespace quillet::bench
