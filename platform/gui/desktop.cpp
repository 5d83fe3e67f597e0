#include "platform/gui/desktop.h"

#include "core/text/address.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <deque>
#include <memory>

namespace quillet::platform {
namespace {

// A notification must outlive its showing for its action to arrive; the last few are kept.
constexpr std::size_t kept_notifications = 8;
constexpr wxWindowID notification_action = wxID_HIGHEST + 1;

std::deque<std::unique_ptr<wxNotificationMessage>>& shown_notifications() {
    // Never destroyed: it must not outlive the toolkit's own clean-up at exit.
    static auto* shown = new std::deque<std::unique_ptr<wxNotificationMessage>>;
    return *shown;
}

class clipboard_lock {
public:
    clipboard_lock() : open_(wxTheClipboard->Open()) {}
    ~clipboard_lock() {
        if (open_) wxTheClipboard->Close();
    }
    clipboard_lock(const clipboard_lock&) = delete;
    clipboard_lock& operator=(const clipboard_lock&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

}  // namespace

open_outcome open_address(const std::string& url) {
    if (!text::is_web_address(url)) return open_outcome::not_web_address;
    // The caller tells the user; wx would also queue a box of its own for the failure.
    const wxLogNull no_box;
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url)) ? open_outcome::opened : open_outcome::no_browser;
}

bool open_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return !ec && wxLaunchDefaultApplication(wxString::FromUTF8(full.string()));
}

bool set_clipboard_text(const std::string& utf8) {
    clipboard_lock lock;
    if (!lock || !wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8)))) return false;
    wxTheClipboard->Flush();  // let a clipboard manager keep the text after we exit
    return true;
}

std::string clipboard_text() {
    clipboard_lock lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return {};
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return {};
    return data.GetText().utf8_string();
}

bool notify(const std::string& title, const std::string& text, const std::string& action_label,
            std::function<void()> on_action) {
    try {
        if (!wxTheApp || !wxIsMainThread()) return false;
        auto note = std::make_unique<wxNotificationMessage>(wxString::FromUTF8(title), wxString::FromUTF8(text));
        if (!action_label.empty() && on_action) {
            note->AddAction(notification_action, wxString::FromUTF8(action_label));
            note->Bind(wxEVT_NOTIFICATION_MESSAGE_ACTION, [act = std::move(on_action)](wxCommandEvent&) {
                try {
                    act();
                } catch (...) {
                    // nothing may leave an event handler
                }
            });
        }
        if (!note->Show()) return false;
        auto& shown = shown_notifications();
        shown.push_back(std::move(note));
        if (shown.size() > kept_notifications) shown.pop_front();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace quillet::platform
