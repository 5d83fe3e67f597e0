// The screens of the main window. Each screen is a panel with its controls, its keys,
// the control that takes the focus and whether the menu bar shows. Opening a screen
// covers the one beneath; closing it uncovers that one again with its keys in force
// and the focus back on the control that had it, or where the way-back table sends it.
// Only the top screen's keys are live.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet::ui {

enum class focus_returns;

struct screen_key {
    int flags;  // wxACCEL_ALT, wxACCEL_CTRL, wxACCEL_NORMAL, ...
    int key;    // letters in upper case: the code a press carries, with or without Shift
    std::function<void()> action;
};

class screen {
public:
    virtual ~screen();
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;

    wxPanel* panel() const { return panel_; }
    virtual std::vector<screen_key> keys() { return {}; }
    virtual wxWindow* first_focus() = 0;
    virtual bool shows_menu_bar() const { return false; }
    // What the screen's Back, Cancel or Close button does; Escape runs it where the
    // way-back table says so. A screen that cannot be left has none.
    virtual void go_back() {}
    // The screen above has closed; this one is shown again.
    virtual void uncovered() {}

protected:
    // Makes the screen's panel (hidden) in the frame; every key reaches it.
    explicit screen(wxWindow* frame);

private:
    wxPanel* panel_;
};

class screen_stack {
public:
    // `show_menu_bar` puts the menu bar on the frame or takes it off.
    screen_stack(wxFrame& frame, std::function<void(bool)> show_menu_bar);
    ~screen_stack();

    template <class S, class... Args>
    S& open(Args&&... args) {
        auto made = std::make_unique<S>(std::forward<Args>(args)...);
        S& shown = *made;
        push(std::move(made));
        return shown;
    }
    void push(std::unique_ptr<screen> shown);
    // Closes `old` (and any screen above it) and opens S in its place, without showing
    // the screen beneath in between; S's focus is its own first control.
    template <class S, class... Args>
    S& replace(const screen& old, Args&&... args) {
        auto made = std::make_unique<S>(std::forward<Args>(args)...);
        S& shown = *made;
        put_in_place_of(old, std::move(made));
        return shown;
    }
    void put_in_place_of(const screen& old, std::unique_ptr<screen> shown);
    // Closes the screen and any above it; nothing when it is not open.
    void close(const screen& closing);
    // Closes it as close() does, for a screen that closes of itself and hands the focus
    // on: it stays, hidden, until the next screen closes. A screen reader that runs
    // behind presents the focus handed on against the control it presented last, and
    // says where the focus went (the screen, a list's heading) only while that control
    // is still there.
    void close_handing_over(const screen& closing);
    // Closes every screen above the first.
    void close_to_bottom();
    screen* top() const;
    std::size_t depth() const { return entries_.size(); }
    bool is_open(const screen* s) const;
    // Puts the top screen's keys in force again.
    void install_keys();

private:
    struct entry {
        std::unique_ptr<screen> shown;
        wxWeakRef<wxWindow> focus;  // what had the focus when it was covered
    };
    void show_top(wxWindow* focus);
    void on_frame_size(wxSizeEvent& event);
    void fill_frame();
    // Takes the screen and those above it off the stack; the screens above are buried.
    std::unique_ptr<screen> take_off(const screen& closing);
    static focus_returns focus_after(const screen& closing);
    // Shows the screen now on top again, if any, with the focus where the closed one sends it.
    void uncover(focus_returns focus);
    void bury(std::unique_ptr<screen> closed);

    wxFrame& frame_;
    std::function<void(bool)> show_menu_bar_;
    std::vector<entry> entries_;
    std::unique_ptr<screen> handed_over_;  // closed, kept until the next screen closes
    // Key identifiers are made and bound once, and reused by every screen.
    std::vector<int> key_ids_;
    std::vector<std::function<void()>> key_actions_;
};

}  // namespace quillet::ui
