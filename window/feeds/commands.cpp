// The small commands of the main screen.
#include "core/wxf.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

namespace quillet {

std::optional<std::string> Mywin::selected_feed() const {
    const wxDataViewItem item = feeds->GetSelection();
    if (!feed_tree::is_feed(item)) return std::nullopt;
    return feed_tree::key_of(item);
}

void Mywin::do_refresh(wxCommandEvent&) {
    for (const auto& key : g.feeds.keys())
        g.feeds.update(key, [](feed_record& r) {
            // A blocked feed is passed over because blocking set its last_check far ahead, and a
            // zero here would undo that. For the others zero makes the last check look long past;
            // no fetch is started here.
            if (!r.noupdate) r.last_check = 0;
        });
}

void Mywin::refresh_feeds(wxCommandEvent&) { fillfeeds(); }

void Mywin::hide_window(wxCommandEvent& event) {
    hide_screen(event);
    SetAcceleratorTable(accel_tbl);
}

void Mywin::altf(wxCommandEvent&) { feeds->SetFocus(); }

void Mywin::favorite(wxCommandEvent&) {
    if (!feeds->GetSelection().IsOk()) return tell("Error.", "Select a feed first.");
    const auto key = selected_feed();
    const auto record = key ? g.feeds.get(*key) : std::nullopt;
    if (!record) return;
    // The type is optional, and an unset one compares unequal to the word, so a feed with no
    // category can become a favorite.
    if (record->type == "favorite") return tell("Error.", "That feed is already marked as a favorite!");
    g.feeds.update(*key, [](feed_record& r) { r.type = "favorite"; });
    wxe::play_sound("favorite.ogg");
    fillfeeds();
    wxf::savefeed(*key);
}

void Mywin::unfavorite(wxCommandEvent&) {
    if (!feeds->GetSelection().IsOk()) return tell("Error.", "Select a feed first.");
    const auto key = selected_feed();
    const auto record = key ? g.feeds.get(*key) : std::nullopt;
    if (!record) return;
    if (record->type != "favorite") return tell("Error.", "That feed is already marked as not being a favorite!");
    if (!record->feed) return;  // its category cannot be told before the parse is loaded
    // Marking the feed as a favorite overwrote its earlier category, so one is worked out afresh
    // from the parse rather than restored.
    const std::string type = wxf::trackdown_type(*record->feed);
    g.feeds.update(*key, [&](feed_record& r) { r.type = type; });
    wxe::play_sound("unfavorite.ogg");
    fillfeeds();
    wxf::savefeed(*key);
}

namespace {
using node = feed_tree_model::node;

// The items after `start` on its own level, each followed by everything below it.
void following(const node& start, std::vector<const node*>& out) {
    // Depth first, each parent before its children, which is the order of a fully expanded tree
    // from top to bottom.
    const std::function<void(const node&)> subtree = [&](const node& n) {
        out.push_back(&n);
        for (const auto& child : n.children) subtree(*child);
    };
    if (!start.parent) return subtree(start);  // the root: the whole tree
    const auto& siblings = start.parent->children;
    // The flag is raised only after the test, so start itself is left out: with siblings 1, 2, 3,
    // 4 and start at 2, out gets 3 and 4, each with its subtree.
    bool after = false;
    for (const auto& sibling : siblings) {
        if (after) subtree(*sibling);
        if (sibling.get() == &start) after = true;
    }
}
}  // namespace

// Looks below the selection, never wrapping to the top and never leaving the selected feed's category.
void Mywin::jumptounseen(wxCommandEvent&) {
    const wxDataViewItem selected = feeds->GetSelection();
    if (!selected.IsOk()) return;
    std::vector<const node*> walk;
    following(*feed_tree_model::of(selected), walk);
    // The first unseen feed ends the search; if there is none, the selection stays where it was
    // and no cue sounds.
    for (const node* n : walk) {
        // A node without a key has no record to look up; its children come later in the walk on
        // their own.
        if (n->key.empty()) continue;
        const auto record = g.feeds.get(n->key);
        if (!record || !record->unseen) continue;
        {
            filling_ = true;  // the cue below is the one selection-changed handling gives
            // Lowers the flag on leaving the block, even when focus_item throws, and so before
            // dingdong runs.
            struct reset {
                bool& flag;
                ~reset() { flag = false; }
            } done{filling_};
            feeds->focus_item(feed_tree_model::item(*n));
        }
        dingdong(n->key);
        return;
    }
}

void Mywin::feedpress(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool menu_key = code == WXK_WINDOWS_MENU || code == WXK_MENU ||
                          (code == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    // Other keys are skipped on, so that the list's own keyboard handling still gets them.
    if (code != WXK_DELETE && !menu_key) return event.Skip();
    guarded([&] {
        wxCommandEvent command;
        if (code == WXK_DELETE) confirmscreen(command);
        else actionmenu(command);
    });
}

}  // namespace quillet
