#include "ui/widgets/layout.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/message_box.h"

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace quillet::ui {

namespace {

// Controls side by side in their order, going on in a further line wherever the next
// one would pass the right edge. Each line is laid out as a row box would be; the lines
// holding controls that stretch (lists, many-line fields) share the height the others
// leave, so that they fill a tall screen and shrink to fit a low one.
class wrapping_row : public wxSizer {
public:
    // All in one line, which a window sizes itself to where the display is wide enough;
    // as high as the lines are at the width laid out last.
    wxSize CalcMin() override {
        for (wxSizerItem* item : shown_items()) item->CalcMin();  // asks each control again
        int width = 0;
        for (const line& l : lines_for(std::numeric_limits<int>::max())) width = l.width;
        int height = 0;
        for (const line& l : lines_for(m_size.x > 0 ? m_size.x : width)) height += l.height;
        return {width, height};
    }

    void RepositionChildren(const wxSize&) override {
        const std::vector<line> lines = lines_for(m_size.x);
        int fixed = 0, stretching = 0;
        for (const line& l : lines) {
            if (l.stretches) ++stretching;
            else fixed += l.height;
        }
        const int share = stretching ? (m_size.y - fixed) / stretching : 0;
        int y = m_position.y;
        for (const line& l : lines) {
            const int height = l.stretches ? std::max(share, l.height_unstretched) : l.height;
            place(l, y, height);
            y += height;
        }
    }

private:
    struct line {
        std::vector<wxSizerItem*> items;
        int width = 0;               // of the items at their least
        int height = 0;              // of the tallest item at its least
        int height_unstretched = 0;  // of the tallest item that keeps its height
        bool stretches = false;
    };

    static bool stretches_down(const wxSizerItem* item) {
        return item->GetProportion() > 0 && (item->GetFlag() & wxEXPAND);
    }

    std::vector<wxSizerItem*> shown_items() const {
        std::vector<wxSizerItem*> out;
        for (wxSizerItem* item : m_children)
            if (item->IsShown()) out.push_back(item);
        return out;
    }

    static bool is_label(const wxSizerItem* item) { return dynamic_cast<wxStaticText*>(item->GetWindow()) != nullptr; }

    // A label and the control after it, which it labels, go on one line: a new line
    // starts before the label when both do not fit, never between them.
    std::vector<line> lines_for(int width) const {
        const std::vector<wxSizerItem*> items = shown_items();
        std::vector<line> lines;
        for (std::size_t i = 0; i < items.size(); ++i) {
            wxSizerItem* item = items[i];
            const wxSize least = item->GetMinSizeWithBorder();
            const bool labels_next = is_label(item) && i + 1 < items.size();
            const bool labelled = i > 0 && is_label(items[i - 1]);
            const int needed = least.x + (labels_next ? items[i + 1]->GetMinSizeWithBorder().x : 0);
            if (lines.empty() || (!labelled && !lines.back().items.empty() && lines.back().width + needed > width))
                lines.emplace_back();
            line& l = lines.back();
            l.items.push_back(item);
            l.width += least.x;
            l.height = std::max(l.height, least.y);
            if (stretches_down(item)) l.stretches = true;
            else l.height_unstretched = std::max(l.height_unstretched, least.y);
        }
        return lines;
    }

    // The width beyond the items' least goes to those that stretch, by their proportion;
    // no item passes the right edge.
    void place(const line& l, int y, int height) const {
        int proportions = 0;
        for (const wxSizerItem* item : l.items) proportions += item->GetProportion();
        const int spare = std::max(0, m_size.x - l.width);
        const int right = m_position.x + m_size.x;
        int x = m_position.x;
        for (wxSizerItem* item : l.items) {
            const wxSize least = item->GetMinSizeWithBorder();
            int w = least.x + (proportions ? spare * item->GetProportion() / proportions : 0);
            w = std::max(0, std::min(w, right - x));
            const int h = item->GetFlag() & wxEXPAND ? height : std::min(least.y, height);
            item->SetDimension({x, y + (height - h) / 2}, {w, h});
            x += w;
        }
    }
};

}  // namespace

screen_row::screen_row(wxWindow* panel, int orientation)
    : row_(orientation == wxHORIZONTAL ? static_cast<wxSizer*>(new wrapping_row) : new wxBoxSizer(orientation)),
      across_(orientation == wxHORIZONTAL) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row_, 1, wxEXPAND);
    panel->SetSizer(box);
}

namespace {
// Past this width a label ends in an ellipsis on screen; screen readers still get all of it.
constexpr int kWidestLabel = 400;

bool keeps_natural_size(wxWindow* control) {
    return dynamic_cast<wxButton*>(control) || dynamic_cast<wxStaticText*>(control) ||
           dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxGauge*>(control);
}

// One line high, however long: single-line fields and the like.
bool one_line(wxWindow* control) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(control)) return !text->IsMultiLine();
    return dynamic_cast<wxChoice*>(control) || dynamic_cast<wxSpinCtrl*>(control) || dynamic_cast<wxSlider*>(control);
}
}  // namespace

void screen_row::add(wxWindow* control, int stretch) {
    auto* label = dynamic_cast<wxStaticText*>(control);
    if (label && across_) shorten_label(label, kWidestLabel);
    else platform::end_in_ellipsis(control);
    if (keeps_natural_size(control)) row_->Add(control, 0, wxALIGN_CENTER | wxALL, 5);
    else if (one_line(control)) row_->Add(control, across_ ? stretch : 0, (across_ ? int(wxALIGN_CENTER_VERTICAL) : int(wxEXPAND)) | wxALL, 5);
    else row_->Add(control, stretch, wxEXPAND | wxALL, 5);
}

namespace {
// The stretching control of the sizer with the largest least extent along `axis`.
wxWindow* largest_stretching(wxSizer* sizer, int wxSize::*axis) {
    wxWindow* largest = nullptr;
    for (const wxSizerItem* item : sizer->GetChildren()) {
        wxWindow* w = item->GetWindow();
        if (!w || item->GetProportion() == 0 || !(item->GetFlag() & wxEXPAND)) continue;
        if (!largest || w->GetEffectiveMinSize().*axis > largest->GetEffectiveMinSize().*axis) largest = w;
    }
    return largest;
}
}  // namespace

void shorten_label(wxStaticText* label, int widest) {
    platform::end_in_ellipsis(label);
    label->SetMinSize({std::min(label->GetBestSize().x, widest), -1});
}

void fit_to_display(wxDialog* dialog, wxSizer* sizer) {
    dialog->SetSizer(sizer);
    const wxSize area = wxDisplay(dialog).GetClientArea().GetSize();
    const wxSize wanted = dialog->ClientToWindowSize(sizer->GetMinSize());
    for (int wxSize::*axis : {&wxSize::x, &wxSize::y}) {
        const int excess = wanted.*axis - area.*axis;
        wxWindow* yields = excess > 0 ? largest_stretching(sizer, axis) : nullptr;
        if (!yields) continue;
        wxSize least = yields->GetEffectiveMinSize();
        least.*axis = std::max(least.*axis - excess, 0);
        yields->SetMinSize(least);
    }
    sizer->SetSizeHints(dialog);
}

void run_guarded(wxWindow* parent, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        show_message(parent, "Error!", wxString::FromUTF8(e.what()));
    } catch (...) {
        show_message(parent, "Error!", "Something went wrong.");
    }
}

wxButton* make_button(wxWindow* parent, const wxString& label, std::function<void()> action) {
    auto* button = new wxButton(parent, wxID_ANY, label);
    platform::set_accessible_name(button, button->GetLabelText());
    button->Bind(wxEVT_BUTTON, [parent, action = std::move(action)](wxCommandEvent&) { run_guarded(parent, action); });
    return button;
}

}  // namespace quillet::ui
