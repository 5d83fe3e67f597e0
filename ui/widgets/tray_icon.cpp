#include "ui/widgets/tray_icon.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/dcmemory.h>

namespace quillet::ui {

namespace {
// A plain square: the tray needs some image to offer a place to click.
wxIcon tray_image() {
    wxBitmap bitmap(16, 16);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(40, 90, 160)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
}  // namespace

tray_icon::tray_icon(wxFrame* frame) : frame_(frame), image_(tray_image()) {
    SetIcon(image_, "Quillet rSS.");
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
        try {
            bring_back();
        } catch (...) {
            // Nothing to tell: the window stays as it was.
        }
    });
}

void tray_icon::bring_back() {
    frame_->Iconize(false);
    frame_->Show();
    frame_->Fit();
    frame_->Layout();
    frame_->Update();
    frame_->Center();
}

}  // namespace quillet::ui
