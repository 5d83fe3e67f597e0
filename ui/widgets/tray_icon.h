// The task-bar icon that brings the hidden main window back.
#pragma once

#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/taskbar.h>

namespace quillet::ui {

class tray_icon : public wxTaskBarIcon {
public:
    explicit tray_icon(wxFrame* frame);

private:
    void bring_back();

    wxFrame* frame_;
    wxIcon image_;
};

}  // namespace quillet::ui
