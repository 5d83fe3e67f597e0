/*
 * Starts the window toolkit, connects the core to it and supplies text, header and sound helpers
 * for the screens. openit is the way in: it makes sure the application object exists, creates the
 * main frame and stays in the event loop. The hooks for boxes can run earlier, so they call
 * ensure_app themselves, and app_started keeps the setup from being repeated. Toolkit errors and
 * failed sounds end up in the error log instead of interrupting the user.
 */
#include "window/wxe.h"

#include "audio/audio.h"
#include "core/errorlog.h"
#include "core/wxf.h"
#include "platform/gui/desktop.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>

namespace quillet::wxe {

namespace {
class App : public wxApp {
public:
    // Creates no window: the application may be started just for a message box, and openit makes
    // the frame.
    bool OnInit() override { return true; }
};

bool app_started = false;

// The toolkit's own error records go to the error log, not to boxes.
class error_log_target : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        // Lower levels are more severe, so this keeps errors and fatal errors and drops warnings
        // and plain messages.
        if (level <= wxLOG_Error) errorlog::record(level == wxLOG_FatalError ? "CRITICAL" : "ERROR", msg.utf8_string());
    }
};

// Plain range tests do not depend on the locale and accept the negative char values that UTF-8
// bytes can have.
bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool lower_hex(char c) { return digit(c) || (c >= 'a' && c <= 'f'); }

// Length of the run of chars at `from` that pass `ok`.
template <class Pred>
std::size_t run(const std::string& s, std::size_t from, Pred ok) {
    std::size_t n = 0;
    while (from + n < s.size() && ok(s[from + n])) ++n;
    return n;
}

// Length of the character reference at `at` ("&amp;", "&#38;", "&#x26;"), 0 when there is none.
std::size_t entity_length(const std::string& s, std::size_t at) {
    // Tries a name, then hexadecimal, then decimal. Hexadecimal must come before decimal, or the x
    // in "&#x26;" would count as zero digits. For that text at 0, i becomes 3, digits is 2, s[5]
    // is the semicolon and the result is 3 + 2 + 1 - 0 = 6.
    std::size_t i = at + 1;
    std::size_t digits;
    if (std::size_t n = run(s, i, lower_alnum); n > 0) {
        digits = n;
    } else if (i < s.size() && s[i] == '#' && i + 1 < s.size() && s[i + 1] == 'x') {
        i += 2;
        digits = run(s, i, lower_hex);
        if (digits > 6) return 0;
    } else if (i < s.size() && s[i] == '#') {
        i += 1;
        digits = run(s, i, digit);
        if (digits > 6) return 0;
    } else {
        return 0;
    }
    // The bounds test comes first, so a reference cut off by the end of the text, such as "&amp",
    // gives 0 and is kept as text.
    if (digits == 0 || i + digits >= s.size() || s[i + digits] != ';') return 0;
    return i + digits + 1 - at;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& headers() {
    static const std::vector<std::pair<std::string, std::string>> h = {
        {"User-Agent",
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/91.0.4472.124 "
         "Safari/537.36"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.5"},
        {"Connection", "keep-alive"},
        {"Upgrade-Insecure-Requests", "1"},
        {"Cache-Control", "max-age=0"},
        {"Pragma", "no-cache"},
    };
    return h;
}

std::string make_headers() {
    std::string block = "\r\n";
    for (const auto& [name, value] : headers()) block += name + ": " + value + "\r\n";
    return block;
}

const std::shared_ptr<const parsed_feed>& failed_feed() {
    // Built on the first call and shared from then on; initialisation of a local static is
    // thread-safe.
    static const std::shared_ptr<const parsed_feed> placeholder = failed_feed2();
    return placeholder;
}

// Asks only whether a parse is held; a record in error that still has one passes.
bool is_okay(const feed_record& record) { return record.feed != nullptr; }

std::string listasstring(const std::vector<std::string>& items) {
    std::string out;
    // Stops after five names: A and B give "A, B.", and an empty list gives just ".".
    for (std::size_t i = 0; i < items.size() && i < 5; ++i) out += (i ? ", " : "") + items[i];
    return out + ".";
}

parsed_feed& titles(parsed_feed& parsed) { return wxf::titles(parsed); }

// Each pass either skips a whole tag or reference or copies one character. "a<b>c &amp; d" becomes
// "ac  d", with both spaces kept, while the "<" in "1 < 2" stays because no ">" follows on its
// line.
std::string cleanhtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A tag runs from "<" to the first ">" on its line. The next ">" or line end is found once
    // and reused by every "<" before it, so a line full of "<" stays linear.
    std::size_t stop = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t skip = 0;
        if (text[i] == '<') {
            // With neither character left, stop becomes the text size, which no later i reaches,
            // so the search is not repeated.
            if (stop <= i) stop = std::min(text.find_first_of(">\n", i + 1), text.size());
            if (stop < text.size() && text[stop] == '>') skip = stop + 1 - i;
        } else if (text[i] == '&') {
            skip = entity_length(text, i);
        }
        if (skip) {
            i += skip;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

std::string stripquestion(const std::string& text) { return wxf::stripquestion(text); }

std::shared_ptr<audio::Stream> play_sound(const std::string& file) {
    try {
        return g.play(file);
    } catch (const std::exception& e) {
        errorlog::record("ERROR", e.what());
        // Callers must expect null, as wait_for_close_sound does before it polls the stream.
        return nullptr;
    }
}

wxString frame_title(const std::string& version, int portable) {
    return wxString::FromUTF8("Quillet RSS Version " + version + (portable == 1 ? " running in portable mode" : "") +
                              ". By Morvane.");
}

// The caller owns the returned target; ensure_app deletes it.
wxLog* route_toolkit_errors() { return wxLog::SetActiveTarget(new error_log_target); }

void ensure_app() {
    if (app_started) return;
    wxApp::SetInstance(new App);
    // Static because the toolkit keeps referring to these arguments after wxEntryStart returns.
    static int argc = 1;
    static char name[] = "quillet-rss";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) throw std::runtime_error("The window toolkit could not start.");
    wxTheApp->CallOnInit();
    delete route_toolkit_errors();
    // Set last, so a start that threw can be tried again by the next call.
    app_started = true;
}

void install_desktop_hooks() {
    g.hooks.warn = [](const std::string& caption, const std::string& text) {
        ensure_app();
        wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION);
    };
    g.hooks.ask_yes_no = [](const std::string& caption, const std::string& text) {
        ensure_app();
        return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxYES_NO) == wxYES;
    };
    g.hooks.notify = [](const std::string& title, const std::string& text, const std::string& link) {
        // Unlike the two hooks above, this one starts no toolkit: without an application the
        // notification is dropped.
        if (!wxTheApp) return;
        // CallAfter queues the work for the main loop, so a worker thread may call this hook. The
        // strings are captured by value because the references end with the call.
        wxTheApp->CallAfter([title, text, link] {
            platform::notify(title, text, "Feed home Page.", [link] { platform::open_address(link); });
        });
    };
}

void openit() {
    ensure_app();
    auto* frame = new Mywin(frame_title(g.version, g.portable));
    if (g.setting(&settings::startmax)) frame->Maximize();
    // Returns when the loop ends. With the default exit_process, closing the frame ends the
    // process inside closeme, and the cleanup below is not reached.
    wxTheApp->OnRun();
    wxEntryCleanup();
}

}  // namespace quillet::wxe
