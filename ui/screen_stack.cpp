#include "ui/screen_stack.h"

#include "platform/gui/a11y.h"
#include "ui/way_back.h"
#include "ui/widgets/layout.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/display.h>

#include <algorithm>

namespace quillet::ui {

screen::screen(wxWindow* frame) : panel_(new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)) {
    panel_->Hide();
}

screen::~screen() = default;

screen_stack::screen_stack(wxFrame& frame, std::function<void(bool)> show_menu_bar)
    : frame_(frame), show_menu_bar_(std::move(show_menu_bar)) {
    frame_.Bind(wxEVT_SIZE, &screen_stack::on_frame_size, this);
}

screen_stack::~screen_stack() { frame_.Unbind(wxEVT_SIZE, &screen_stack::on_frame_size, this); }

void screen_stack::on_frame_size(wxSizeEvent& event) {
    event.Skip();
    fill_frame();
}

// wx stretches only a frame's one child over it; this frame holds a panel for every
// screen on the stack, and the top one would keep its own size, wider than the window.
void screen_stack::fill_frame() {
    if (screen* s = top()) s->panel()->SetSize(frame_.GetClientSize());
}

void screen_stack::push(std::unique_ptr<screen> shown) {
    if (!entries_.empty()) {
        entries_.back().focus = wxWindow::FindFocus();
        entries_.back().shown->panel()->Hide();
    }
    entries_.push_back({std::move(shown), nullptr});
    show_top(nullptr);
}

// The screen beneath keeps the focus it had when `old` covered it.
void screen_stack::put_in_place_of(const screen& old, std::unique_ptr<screen> shown) {
    if (!is_open(&old)) return push(std::move(shown));
    while (entries_.back().shown.get() != &old) bury(std::move(entries_.back().shown)), entries_.pop_back();
    bury(std::move(entries_.back().shown));
    entries_.pop_back();
    entries_.push_back({std::move(shown), nullptr});
    show_top(nullptr);
}

void screen_stack::close(const screen& closing) {
    if (!is_open(&closing)) return;
    const focus_returns focus = focus_after(closing);
    bury(take_off(closing));
    uncover(focus);
}

void screen_stack::close_handing_over(const screen& closing) {
    if (!is_open(&closing)) return;
    const focus_returns focus = focus_after(closing);
    auto closed = take_off(closing);
    closed->panel()->Hide();
    if (handed_over_) bury(std::move(handed_over_));
    handed_over_ = std::move(closed);
    uncover(focus);
}

focus_returns screen_stack::focus_after(const screen& closing) {
    const way_back* way = way_back_of(closing);
    return way ? way->focus : focus_returns::where_it_was;
}

std::unique_ptr<screen> screen_stack::take_off(const screen& closing) {
    while (entries_.back().shown.get() != &closing) bury(std::move(entries_.back().shown)), entries_.pop_back();
    auto closed = std::move(entries_.back().shown);
    entries_.pop_back();
    return closed;
}

// The main screen lies at the bottom, and its first focus is the feed tree.
void screen_stack::uncover(focus_returns focus) {
    if (entries_.empty()) return;
    entries_.back().shown->uncovered();
    const bool to_feed_tree = focus == focus_returns::to_feed_tree && entries_.size() == 1;
    show_top(to_feed_tree ? nullptr : entries_.back().focus.get());
}

void screen_stack::close_to_bottom() {
    if (entries_.size() > 1) close(*entries_[1].shown);
}

screen* screen_stack::top() const { return entries_.empty() ? nullptr : entries_.back().shown.get(); }

bool screen_stack::is_open(const screen* s) const {
    for (const auto& e : entries_)
        if (e.shown.get() == s) return true;
    return false;
}

namespace {
// The panel's own need, at least a useful working size, never more than the display.
wxSize frame_client_size(wxWindow* frame, const wxSize& need) {
    const wxRect display = wxDisplay(frame).GetClientArea();
    wxSize size = need;
    size.IncTo(wxSize(std::min(800, display.width * 9 / 10), std::min(560, display.height * 9 / 10)));
    size.DecTo(wxSize(display.width * 19 / 20, display.height * 9 / 10));
    return size;
}
}  // namespace

// Once shown, the frame stretches its panel to fill it.
void screen_stack::show_top(wxWindow* focus) {
    screen& s = *entries_.back().shown;
    wxPanel* panel = s.panel();
    show_menu_bar_(s.shows_menu_bar());
    panel->Show();
    panel->Fit();
    panel->Layout();
    frame_.SetClientSize(frame_client_size(&frame_, panel->GetBestSize()));
    frame_.Show();
    frame_.Layout();
    fill_frame();
    frame_.Center();
    install_keys();
    // Only a control of this screen gets the focus back; anything else falls to its first.
    const bool focus_is_ours = focus && (focus == panel || panel->IsDescendant(focus));
    wxWindow* target = focus_is_ours ? focus : s.first_focus();
    if (!target) return;
    target->SetFocus();
    // Once the showing is over: a screen reader then presents the focus, and the screen
    // it enters, before the caret.
    frame_.CallAfter([target = wxWeakRef<wxWindow>(target)] {
        if (target && wxWindow::FindFocus() == target.get()) platform::repeat_caret(target.get());
    });
}

// A screen usually closes from a handler of one of its own controls, which still runs:
// the panel and the screen go once the event is over, with the one last handed over.
void screen_stack::bury(std::unique_ptr<screen> closed) {
    if (handed_over_) bury(std::move(handed_over_));
    wxPanel* panel = closed->panel();
    panel->Hide();
    wxTheApp->ScheduleForDestruction(panel);
    std::shared_ptr<screen> held(std::move(closed));
    wxTheApp->CallAfter([held] {});
}

namespace {
std::vector<screen_key> keys_with_way_back(screen& shown) {
    auto keys = shown.keys();
    const way_back* way = way_back_of(shown);
    if (!way || way->escape == on_escape::goes_back)
        keys.push_back({wxACCEL_NORMAL, WXK_ESCAPE, [&shown] { shown.go_back(); }});
    return keys;
}
}  // namespace

void screen_stack::install_keys() {
    key_actions_.clear();
    if (entries_.empty()) return;
    std::vector<wxAcceleratorEntry> table;
    for (auto& k : keys_with_way_back(*entries_.back().shown)) {
        const std::size_t slot = key_actions_.size();
        if (slot == key_ids_.size()) {
            key_ids_.push_back(wxWindow::NewControlId());
            frame_.Bind(
                wxEVT_MENU,
                [this, slot](wxCommandEvent&) {
                    if (slot >= key_actions_.size()) return;
                    // A copy: the action may close the screen and so replace the table.
                    const auto action = key_actions_[slot];
                    if (action) run_guarded(&frame_, action);
                },
                key_ids_.back());
        }
        key_actions_.push_back(std::move(k.action));
        table.emplace_back(k.flags, k.key, key_ids_[slot]);
    }
    if (table.empty()) frame_.SetAcceleratorTable(wxNullAcceleratorTable);
    else frame_.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(table.size()), table.data()));
}

}  // namespace quillet::ui
