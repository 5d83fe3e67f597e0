// The small classes every screen shares.
#include "platform/gui/a11y.h"
#include "window/wxe.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace quillet {

using platform::set_accessible_name;

// The second argument is ignored: the timer repeats until it is stopped. A running timer keeps its
// interval, so Start(500) on one that runs at 1000 ms returns true and leaves it at 1000; stop it
// first to change the pace.
bool Timer::Start(int milliseconds, bool) {
    if (IsRunning()) return true;
    return wxTimer::Start(milliseconds, wxTIMER_CONTINUOUS);
}

// ---- mkm and Mywin::ask

mkm::mkm(wxWindow* parent, const wxString& title, const wxString& defaultValue)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, title), 0, wxALL, 5);
    input = new wxTextCtrl(this, wxID_ANY, defaultValue, wxDefaultPosition, wxSize(400, -1));
    set_accessible_name(input, title);
    box->Add(input, 1, wxEXPAND | wxALL, 5);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    // Fits the dialog to its contents and makes that its smallest size; when the user enlarges it,
    // the input takes the extra height.
    SetSizerAndFit(box);
    input->SetFocus();
}

void mkm::SetValue(const wxString& value) { input->SetValue(value); }

wxString mkm::GetValue() const { return input->GetValue(); }

// Cancelling gives nullopt, while OK on an empty field gives an empty string, so callers can tell
// the two apart.
std::optional<std::string> Mywin::ask(const wxString& message, const wxString& default_value) {
    mkm question(this, message, default_value);
    if (question.ShowModal() != wxID_OK) return std::nullopt;
    return question.GetValue().utf8_string();
}

// ---- CheckBox

CheckBox::CheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                   long style)
    : wxCheckBox(parent, id, label, pos, size, style) {
    set_accessible_name(this, GetLabel());
}

// ---- listctrl

listctrl::listctrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxDataViewListCtrl(parent, id, pos, size, style) {}

// An existing column is only renamed; otherwise the new one goes to the end, whatever number `col`
// holds. The latest heading becomes the accessible name of the whole list.
void listctrl::InsertColumn(long col, const wxString& heading) {
    if (col < static_cast<long>(GetColumnCount())) GetColumn(static_cast<unsigned>(col))->SetTitle(heading);
    else AppendTextColumn(heading, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    set_accessible_name(this, heading);
}

// keys_ runs parallel to the rows, one key per row, so rows must be added and cleared through this
// class or key_at answers for the wrong row. The single value fits a list of one column.
void listctrl::append_row(const wxString& text, const std::string& key) {
    wxVector<wxVariant> row;
    row.push_back(wxVariant(text));
    AppendItem(row);
    keys_.push_back(key);
}

void listctrl::clear_rows() {
    DeleteAllItems();
    keys_.clear();
}

std::string listctrl::key_at(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < keys_.size() ? keys_[static_cast<std::size_t>(row)] : "";
}

void listctrl::focus_row(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    const wxDataViewItem item = RowToItem(row);
    SetCurrentItem(item);
    Select(item);
}

// ---- taskbar

namespace {
// A plain square: the tray needs some image to offer a place to click.
wxIcon tray_image() {
    wxBitmap bitmap(16, 16);
    {
        // The inner scope ends the drawing context before the bitmap is copied, since a bitmap
        // still selected into one may not be usable elsewhere.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(40, 90, 160)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
}  // namespace

taskbar::taskbar(wxFrame* frame) : frame(frame), tbIcon(tray_image()) {
    SetIcon(tbIcon, "Quillet rSS.");
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent& event) {
        try {
            OnTaskBarActivate(event);
        } catch (...) {
            // Nothing to tell: the window stays as it was.
        }
    });
}

void taskbar::OnTaskBarActivate(wxTaskBarIconEvent&) {
    frame->Iconize(false);
    frame->Show();
    frame->Fit();
    frame->Layout();
    frame->Update();
    // Centred last, because Fit may have changed the size.
    frame->Center();
}

}  // namespace quillet

namespace quillet {

// The panel owns the outer box and that box owns the row, so a screen_row can be a local variable
// that ends before the screen does.
screen_row::screen_row(wxWindow* panel) : row_(new wxBoxSizer(wxHORIZONTAL)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row_, 0);
    panel->SetSizer(box);
}

void screen_row::add(wxWindow* control, int stretch) { row_->Add(control, stretch, wxEXPAND | wxALIGN_LEFT | wxALL, 5); }

// Wraps the command in guarded, which call below does not do; there set_screen_keys adds it when
// the key is pressed. Commands run through call get an empty event, so they cannot rely on its id.
std::function<void(wxCommandEvent&)> Mywin::on(command cmd) {
    return [this, cmd](wxCommandEvent& event) { guarded([&] { (this->*cmd)(event); }); };
}

std::function<void()> Mywin::call(command cmd) {
    return [this, cmd] {
        wxCommandEvent event;
        (this->*cmd)(event);
    };
}

wxButton* Mywin::add_button(wxWindow* parent, const wxString& label, command cmd) {
    auto* b = new wxButton(parent, wxID_ANY, label);
    // GetLabelText drops mnemonic marks, so a label written as "A && B" is announced as "A & B".
    set_accessible_name(b, b->GetLabelText());
    b->Bind(wxEVT_BUTTON, on(cmd));
    return b;
}

}  // namespace quillet
