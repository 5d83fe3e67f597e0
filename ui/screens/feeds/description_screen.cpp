#include "ui/screens/feeds/description_screen.h"

#include "core/view/feed_text.h"
#include "platform/gui/a11y.h"
#include "platform/gui/desktop.h"
#include "ui/main_frame.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/gdicmn.h>
#include <wx/stattext.h>

#include <algorithm>

namespace quillet::ui {

description_screen::description_screen(main_frame& frame, const std::string& html, description_kind kind)
    : screen(&frame), frame_(frame), kind_(kind) {
    wxPanel* p = panel();
    const bool feed_text = kind == description_kind::feed_text;
    const std::string text = feed_text ? view::description_text(view::strip_markup(html)) : view::markup_as_text(html);
    const char* name = feed_text ? "Information." : "Feed Description.";
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, name), 0);
    // 1000 by 1000 pixels, but never so large that the frame outgrows the screen.
    const wxSize display = wxGetClientDisplayRect().GetSize();
    const wxSize size(std::min(1000, display.x * 6 / 10), std::min(1000, display.y * 8 / 10));
    text_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, size, wxTE_MULTILINE | wxTE_READONLY);
    platform::set_accessible_name(text_, name);
    text_->ChangeValue(shown_text(text));
    text_->SetInsertionPoint(0);
    // Back, Enter and Escape in the text leave the view; other keys move through the text.
    text_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if (code != WXK_BACK && code != WXK_RETURN && code != WXK_ESCAPE) return event.Skip();
        frame_.guarded([this] { close(); });
    });
    row.add(text_);
    // Buttons that stretched like the text would make the row three texts wide.
    if (feed_text) row.add(make_button(p, "Copy.", [this] { copy_text(); }), 0);
    row.add(make_button(p, feed_text ? "Back." : "Close.", [this] { close(); }), 0);
}

std::vector<screen_key> description_screen::keys() {
    std::vector<screen_key> keys = {{wxACCEL_ALT, 'B', [this] { close(); }}};
    if (kind_ == description_kind::feed_text) keys.push_back({wxACCEL_CTRL, 'C', [this] { copy_text(); }});
    return keys;
}

void description_screen::copy_text() { platform::set_clipboard_text(text_->GetValue().utf8_string()); }

void description_screen::close() { frame_.screens().close(*this); }

}  // namespace quillet::ui
