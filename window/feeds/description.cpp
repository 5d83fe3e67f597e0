// The description view: one feed text as plain, read-only text.
#include "platform/gui/a11y.h"
#include "platform/gui/desktop.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace quillet {

using platform::set_accessible_name;

std::string wxe::replace_all(const std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        out.append(text, from, at - from).append(with);
    return out.append(text, from);
}

namespace {

// The quoted value after `attribute` in the tag, read with blanks removed.
std::string address_in(const std::string& tag, const std::string& attribute) {
    std::string compact;
    for (char c : tag)
        if (c != ' ') compact += c;
    const std::size_t found = compact.find(attribute);
    // A missing attribute counts as found at -1, as the marker rule has always read it.
    const std::size_t start = (found == std::string::npos ? std::size_t{0} : found + 1) + attribute.size();
    const std::size_t end = compact.find(compact[start - 1], start);
    return end == std::string::npos ? std::string() : compact.substr(start, end - start);
}

// The next place of a needle at or after a position that only moves forward, so a
// text full of tags without an end is still read once.
class next_place {
public:
    next_place(const std::string& text, std::string needle) : text_(text), needle_(std::move(needle)) {}
    std::size_t from(std::size_t pos) {
        if (!searched_ || (at_ != std::string::npos && at_ < pos)) {
            at_ = text_.find(needle_, pos);
            searched_ = true;
        }
        return at_;
    }
    std::size_t size() const { return needle_.size(); }

private:
    const std::string& text_;
    std::string needle_;
    std::size_t at_ = 0;
    bool searched_ = false;
};

}  // namespace

// One pass from left to right: a tag without its end is left as it stands, so the
// conversion always ends.
std::string Mywin::process_html(const std::string& desc) {
    using wxe::replace_all;
    std::string text = replace_all(replace_all(desc, "<p", ""), "</p", "");
    text = replace_all(replace_all(text, "<br />", "\n"), "<br>", "\n");
    next_place image_end(text, ">"), link_end(text, "</a>");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const bool image = text.compare(i, 4, "<img") == 0;
        const bool link = !image && text.compare(i, 2, "<a") == 0;
        next_place& closing = image ? image_end : link_end;
        const std::size_t end = image || link ? closing.from(i + 1) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i++];
            continue;
        }
        const std::string tag = text.substr(i, end + closing.size() - i);
        out += image ? "image(" + address_in(tag, "src=") + ")" : "link(" + address_in(tag, "href=") + ")";
        i = end + closing.size();
    }
    return out;
}

void Mywin::htmllook(const std::string& desc, int code) {
    const std::string cleaned = wxe::cleanhtml(desc);
    wxPanel* beneath = code == 1 ? panel : code == 2 ? panel2 : panel3;
    if (beneath) beneath->Hide();
    htmlw = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    pn = code;
    fpanel = htmlw;
    const std::string text = process_html(cleaned);
    const command end = code == 1 ? &Mywin::endhtml : code == 2 ? &Mywin::endhtml2 : &Mywin::endhtml3;
    screen_row row(htmlw);
    row.add(new wxStaticText(htmlw, wxID_ANY, "Information."), 0);
    // 1000 by 1000 pixels, but never so large that the frame outgrows the screen.
    const wxSize screen = wxGetClientDisplayRect().GetSize();
    const wxSize size(std::min(1000, screen.x * 6 / 10), std::min(1000, screen.y * 8 / 10));
    html = new wxTextCtrl(htmlw, wxID_ANY, "", wxDefaultPosition, size, wxTE_MULTILINE | wxTE_READONLY);
    set_accessible_name(html, "Information.");
    html->ChangeValue(wxString::FromUTF8(text));
    html->SetInsertionPoint(0);
    html->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { guarded([&] { hpress(event); }); });
    row.add(html);
    // Buttons that stretched like the text would make the row three texts wide.
    row.add(add_button(htmlw, "Copy.", &Mywin::copytoclipboard), 0);
    row.add(add_button(htmlw, "Back.", end), 0);

    set_screen_keys({{wxACCEL_ALT, 'B', call(end)},
                     {wxACCEL_NORMAL, WXK_ESCAPE, call(end)},
                     {wxACCEL_CTRL, 'C', call(&Mywin::copytoclipboard)}});
    showpanel(htmlw);
    html->SetFocus();
}

void Mywin::copytoclipboard(wxCommandEvent&) {
    if (html) platform::set_clipboard_text(html->GetValue().utf8_string());
}

void Mywin::hpress(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code != WXK_BACK && code != WXK_RETURN && code != WXK_ESCAPE) return event.Skip();
    wxCommandEvent command;
    if (pn == 1) endhtml(command);
    else if (pn == 2) endhtml2(command);
    else endhtml3(command);
}

namespace {
// The view is gone once ended; its keys may still arrive and must find nothing to do.
bool close_view(Mywin& frame) {
    if (!frame.htmlw) return false;
    wxe::discard(frame.htmlw);
    frame.htmlw = nullptr;
    frame.html = nullptr;
    return true;
}

void show_beneath(Mywin& frame, wxPanel* shown, wxWindow* focus) {
    frame.fpanel = shown;
    if (shown) shown->Show();
    if (focus) focus->SetFocus();
    frame.set_screen_keys({});
}
}  // namespace

void Mywin::endhtml(wxCommandEvent&) {
    if (!close_view(*this)) return;
    fpanel = panel;
    panel->Show();
    feeds->SetFocus();
    mkb();
}

void Mywin::endhtml2(wxCommandEvent&) {
    if (close_view(*this)) show_beneath(*this, panel2, detes);
}

void Mywin::endhtml3(wxCommandEvent&) {
    if (close_view(*this)) show_beneath(*this, panel3, results2);
}

}  // namespace quillet
