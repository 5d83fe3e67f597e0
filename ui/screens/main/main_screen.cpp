/*
 * Builds the panel with the feed tree, the recent updates list, the buttons and the status field,
 * and turns keys, menu commands and row activations into work on the feed table. Commands arrive
 * through run(); most event handlers do their work inside frame_.guarded(). The tree's selection
 * decides which feed a command such as favorite() acts on; that command changes the record,
 * redraws the tree from the table and then saves. While selecting_ is true, the tree's selection
 * handler stays silent, so changes made by the code don't sound like moves by the user.
 */
#include "ui/screens/main/main_screen.h"

#include "core/engine/feed_checker.h"
#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "core/text/scope_guard.h"
#include "core/view/feed_tree_layout.h"
#include "platform/gui/a11y.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/exchange/export_commands.h"
#include "ui/screens/exchange/import_commands.h"
#include "ui/screens/discovery/chart_screen.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/screens/discovery/feed_search_screen.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/delete_screen.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/items/item_view.h"
#include "ui/screens/main/feed_actions.h"
#include "ui/screens/settings/feedback_screen.h"
#include "ui/screens/settings/keyboard_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/widgets/context_menu_key.h"
#include "ui/widgets/feed_tree.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

namespace quillet::ui {

using platform::set_accessible_name;

// The controls are created in reading order, which wxWidgets also takes as the tab order, so
// moving a block here moves it for keyboard users as well.
main_screen::main_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    screen_row row(p);
    const auto label = [&](const char* text) { row.add(new wxStaticText(p, wxID_ANY, text)); };

    label("Feeds.");
    tree_ = new feed_tree(p);
    set_accessible_name(tree_, "Feeds.");
    row.add(tree_);
    // At this point actions_, recent_ and status_ are still unset, so redraw_tree() and what it
    // calls may use the tree and the frame but not those three.
    redraw_tree();  // the first drawing selects nothing
    tree_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        // A category or the root has an empty key, which cue_if_unseen() ignores.
        if (!selecting_) frame_.guarded([&] { cue_if_unseen(feed_tree::key_of(event.GetItem())); });
    });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] {
            if (feed_tree::is_feed(event.GetItem())) show_feed(feed_tree::key_of(event.GetItem()));
        });
    });
    tree_->Bind(wxEVT_KEY_DOWN, &main_screen::on_tree_key, this);

    actions_ = make_button(p, "Actions.", [this] { show_action_menu(); });
    row.add(actions_);
    // The button shares the tree's key handler, so Delete and the context-menu key act on the
    // selected feed from here too. The arrow branch checks the event's source and leaves the
    // button's arrows alone.
    actions_->Bind(wxEVT_KEY_DOWN, &main_screen::on_tree_key, this);

    label("Recently updated feeds.");
    recent_ = new keyed_list(p, "Recently updated feeds.", wxSize(240, 320));
    row.add(recent_);
    redraw_recent_changes();
    recent_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] { open_recent(recent_->ItemToRow(event.GetItem())); });
    });

    row.add(make_button(p, "Exit!", [this] { frame_.close_program(); }));

    label("Status.");
    // Read-only yet in the tab order, so a screen reader user can read it at any time.
    status_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
    set_accessible_name(status_, "Status.");
    row.add(status_);
}

std::vector<screen_key> main_screen::keys() {
    std::vector<screen_key> out;
    // The command is copied into the closure, because k is a loop reference that no longer exists
    // when the key is pressed.
    for (const auto& k : main_keys()) out.push_back({k.flags, k.key, [this, command = k.command] { run(command); }});
    return out;
}

wxWindow* main_screen::first_focus() { return tree_; }

void main_screen::uncovered() {
    redraw_tree();
    frame_.pulse().start();  // a screen may have stopped it
}

void main_screen::run(main_command command) {
    using enum main_command;
    // There is no default case, so a compiler that checks enum switches can warn when a new
    // main_command has no branch here.
    switch (command) {
        case exit: return frame_.close_program();
        case read_me: return frame_.open_read_me();
        case focus_tree: return tree_->SetFocus();
        // `using enum` brings in enumerators with the same names as methods; without `this->` the
        // name would mean the enumerator and the call would not compile.
        case refresh_all: return this->refresh_all();
        case action_menu: return show_action_menu();
        case hide_window: return frame_.hide_window();
        case favorite: return this->favorite();
        case unfavorite: return this->unfavorite();
        case jump_to_unseen: return this->jump_to_unseen();
        case redraw_tree: return this->redraw_tree();
        case feed_builder: frame_.screens().open<builder_start_screen>(frame_); return;
        case add_feed: return (void)frame_.screens().open<add_feed_screen>(frame_);
        case edit_feed:
            // With a category, the root or nothing selected this does nothing and shows no
            // message, unlike favorite(), which goes through feed_for_command().
            if (const auto key = selected_feed()) open_edit_feed(frame_, *key);
            return;
        case settings: return open_settings_screen(frame_);
        case keyboard: return open_keyboard_screen(frame_);
        case feedback: return open_feedback_screen(frame_);
        case maker_site: return open_maker_site(frame_);
        case import_opml: return import_feed_list(frame_);
        case export_opml: return save_feed_list_as_opml(frame_);
        case export_text: return save_feed_list_as_text(frame_);
        case directory_search: frame_.screens().open<directory_search_screen>(frame_); return;
        case feed_search: frame_.screens().open<feed_search_screen>(frame_); return;
        case top_charts: return open_chart_screen(frame_);
        case view_downloads: frame_.screens().open<downloads_screen>(frame_); return;
    }
}

// ---- drawing

void main_screen::select_quietly(const wxDataViewItem& item) {
    // The guard lowers the flag even if focus_item() throws. The flag is not a counter, so a
    // caller must not rely on it still being raised after this returns.
    selecting_ = true;
    const scope_guard done([this] { selecting_ = false; });
    tree_->focus_item(item);
}

void main_screen::redraw_tree(const wxString& select_label) {
    // A leaf is found again by its feed and a category by its name; the root, or anything
    // gone, brings the root back.
    const wxDataViewItem selected = tree_->GetSelection();
    const bool remembered = selected.IsOk() || !select_label.empty();
    // The key and label are copied out before draw(), because the selected row may be gone
    // afterwards.
    const std::string selected_key = feed_tree::key_of(selected);
    // A selected feed leaves this empty and is found by key; a selected category "News" has an
    // empty key and leaves "News" here.
    const wxString selected_category = selected.IsOk() && selected_key.empty() ? feed_tree::label_of(selected) : "";
    {
        // Selection events raised while rows come and go must not sound a cue. The block ends
        // before select_quietly() is reached, as that raises and lowers the same flag itself.
        selecting_ = true;
        const scope_guard done([this] { selecting_ = false; });
        // When draw() returns false, the selection stays as it is and neither the repaint nor the
        // cue below takes place.
        if (!tree_->draw(view::make_tree_layout(frame_.state().feeds))) return;
        // Taking out the selected row may have let GTK select a neighbour.
        if (!remembered) tree_->UnselectAll();
    }
    // Set up before the next return, so the repaint also happens when there was no selection to
    // restore.
    const scope_guard painted([this] { tree_->paint_changes_once(); });  // after the selection below
    if (!remembered) return;
    // The requested label comes first, then the feed key, then the category name. When favorite()
    // moves the selected feed to another category, its key is still found there and the selection
    // follows it.
    wxDataViewItem target = !select_label.empty()     ? tree_->find_label(select_label)
                            : !selected_key.empty() ? tree_->find_feed(selected_key)
                                                    : tree_->find_category(selected_category);
    if (!target.IsOk()) target = tree_->root();
    // Selecting a row that is already selected and under the cursor again would only make
    // a screen reader read it again.
    if (tree_->GetSelection() != target || tree_->GetCurrentItem() != target) select_quietly(target);
    // Selecting again is a selection change like any other: an unseen feed gets its cue.
    cue_if_unseen(feed_tree::key_of(target));
}

void main_screen::select_feed(const std::string& key) {
    redraw_tree();
    // Looked up after the redraw, so that the item belongs to the tree as it now stands. A key
    // that isn't in the tree leaves the selection redraw_tree() arrived at, and the tree gets the
    // focus either way.
    const wxDataViewItem item = tree_->find_feed(key);
    if (item.IsOk()) select_quietly(item);
    tree_->SetFocus();
}

void main_screen::redraw_recent_changes() {
    const auto recent = frame_.state().settings.get(&user_settings::recent_changes);
    std::vector<keyed_list::shown_row> rows;
    rows.reserve(recent.size());
    // Walked from the back, so the last stored change becomes the top row: A, B, C is shown as C,
    // B, A, with the focus on C. Each row keeps its feed's key for open_recent().
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) rows.push_back({shown_text(it->text), it->feed_key});
    recent_->show_rows(rows);
    recent_->set_heading("Recently Updated Feeds.");
    recent_->focus_row(0);
}

void main_screen::set_status(const std::string& text) {
    const wxString shown = shown_text(text);
    // Unchanged text is not written again. ChangeValue() is used because, unlike SetValue(), it
    // sends no text event.
    if (status_->GetValue() != shown) status_->ChangeValue(shown);
}

void main_screen::cue_if_unseen(const std::string& key) {
    if (key.empty()) return;
    const auto record = frame_.state().feeds.get(key);
    // The "none" setting for the feed updated sound silences this cue too, though the cue itself
    // is a fixed sound.
    if (record && record->unseen && frame_.state().settings.get(&user_settings::feed_updated_sound) != "none")
        frame_.state().sounds.play_cue("keyover.ogg");
}

// ---- selection

std::optional<std::string> main_screen::selected_feed() const {
    const wxDataViewItem item = tree_->GetSelection();
    if (!feed_tree::is_feed(item)) return std::nullopt;
    return feed_tree::key_of(item);
}

// An empty result doesn't always mean the user was told: a selected category or root returns
// nothing without a message, so callers just stop.
std::optional<std::string> main_screen::feed_for_command() {
    if (!tree_->GetSelection().IsOk()) {
        frame_.tell("Error.", "Select a feed first.");
        return std::nullopt;
    }
    return selected_feed();
}

// ---- commands

void main_screen::refresh_all() {
    // Nothing is fetched here. A due time of 0 only marks the feed as due.
    for (const auto& key : frame_.state().feeds.keys())
        frame_.state().feeds.update(key, [](feed_record& r) {
            // Blocked feeds keep the due time they have.
            if (!r.blocked) r.next_check_due = 0;
        });
}

void main_screen::favorite() {
    const auto key = feed_for_command();
    // No key and a key without a record end the same way, quietly at this point.
    const auto record = key ? frame_.state().feeds.get(*key) : std::nullopt;
    if (!record) return;
    if (record->category == "favorite") return frame_.tell("Error.", "That feed is already marked as a favorite!");
    // The favorite mark is the category itself, so this overwrites the feed's own one. That is why
    // unfavorite() has to work the category out again from the parse.
    frame_.state().feeds.update(*key, [](feed_record& r) { r.category = "favorite"; });
    frame_.state().sounds.play_cue("favorite.ogg");
    redraw_tree();
    save_feed(frame_.state().store, *key);
}

void main_screen::unfavorite() {
    const auto key = feed_for_command();
    const auto record = key ? frame_.state().feeds.get(*key) : std::nullopt;
    if (!record) return;
    if (record->category != "favorite")
        return frame_.tell("Error.", "That feed is already marked as not being a favorite!");
    if (!record->feed) return;  // its category cannot be told before the parse is loaded
    // Worked out before update(), so the callback only has to assign it.
    const std::string category = feed_category(*record->feed);
    frame_.state().feeds.update(*key, [&](feed_record& r) { r.category = category; });
    frame_.state().sounds.play_cue("unfavorite.ogg");
    redraw_tree();
    save_feed(frame_.state().store, *key);
}

namespace {
using node = feed_tree_model::node;

// The items after `start` on its own level, each followed by everything below it.
void following(const node& start, std::vector<const node*>& out) {
    // A std::function, since a plain lambda cannot call itself by name. A node is added before its
    // children, which gives the order of the rows from top to bottom.
    const std::function<void(const node&)> subtree = [&](const node& n) {
        out.push_back(&n);
        for (const auto& child : n.children) subtree(*child);
    };
    if (!start.parent) return subtree(start);  // the root: the whole tree
    bool after = false;
    // The test comes before the flag is set, so `start` and everything below it are left out.
    // Among siblings A, B, C, starting at B gives C and starting at C gives nothing; starting at a
    // category gives the later categories with their feeds.
    for (const auto& sibling : start.parent->children) {
        if (after) subtree(*sibling);
        if (sibling.get() == &start) after = true;
    }
}
}  // namespace

// Looks below the selection, never wrapping to the top and never leaving the selected feed's category.
void main_screen::jump_to_unseen() {
    const wxDataViewItem selected = tree_->GetSelection();
    if (!selected.IsOk()) return;
    std::vector<const node*> walk;
    // The walk holds plain pointers into the tree's model, so the tree must not be redrawn while
    // it is in use.
    following(*feed_tree_model::of(selected), walk);
    for (const node* n : walk) {
        // Categories and the root have no key and are passed over.
        if (n->key.empty()) continue;
        const auto record = frame_.state().feeds.get(n->key);
        if (!record || !record->unseen) continue;
        // The quiet selection keeps the selection handler from sounding the cue, so it is asked
        // for once by hand on the next line.
        select_quietly(feed_tree_model::item(*n));
        cue_if_unseen(n->key);
        return;
    }
}

// A row opens the feed whose key it keeps. Only when that key has left the table (a feed
// that moved to a new address) is the feed looked for by its name in the row's text.
void main_screen::open_recent(int row) {
    // The row comes straight from an event and may be -1 when no row matches.
    if (row < 0 || row >= recent_->row_count()) return;
    std::string key = recent_->key_at(row);
    app_state& state = frame_.state();
    if (!state.feeds.contains(key)) {
        const std::string text = recent_->row_text(row).utf8_string();
        std::optional<std::string> found;
        state.feeds.for_each([&](const feed_record& r) {
            // The first match is kept. An empty name has to be left out because it would be found
            // in any text.
            if (!found && !r.display_name.empty() && text.find(r.display_name) != std::string::npos) found = r.key;
        });
        if (found) {
            // The stored entry gets the new key as well, so a later redraw of the list leads
            // straight to the feed. Only entries with both the old key and this text are changed.
            state.settings.update([&](user_settings& s) {
                for (auto& entry : s.recent_changes)
                    if (entry.feed_key == key && entry.text == text) entry.feed_key = *found;
            });
            key = *found;
        }
    }
    show_feed(key);
}

void main_screen::show_feed(const std::string& key) { open_item_view(frame_, key); }

void main_screen::show_action_menu() {
    // What is offered depends on the state and the tree's selection; when nothing applies, no menu
    // opens.
    const auto offered = offered_actions(frame_.state(), *tree_);
    if (offered.empty()) return;
    std::vector<std::pair<std::string, feed_action>> choices;
    for (const auto action : offered) choices.emplace_back(label_of(action), action);
    if (const auto picked = frame_.choose("Feed actions.", choices)) run_feed_action(frame_, *picked);
}

void main_screen::show_delete_screen() {
    // Categories and the root give no key, so Delete does nothing on them.
    const auto key = selected_feed();
    if (!key) return;
    frame_.screens().open<delete_screen>(frame_, *key, feed_tree::label_of(tree_->GetSelection()));
}

// Left closes a category or goes up to it, Right opens a category or goes into it, as
// tree views do elsewhere; GTK's own keys for that stay too.
bool main_screen::walk_tree(int code) {
    const wxDataViewItem item = tree_->GetSelection();
    if (!item.IsOk()) return false;
    const bool branch = !feed_tree::is_feed(item);
    const wxDataViewItem parent = tree_->GetModel()->GetParent(item);
    // With a selection, Left counts as handled even when there is nothing to close and no parent
    // to go to.
    if (code == WXK_LEFT) {
        if (branch && tree_->IsExpanded(item)) tree_->Collapse(item);
        else if (parent.IsOk()) tree_->focus_item(parent);
        return true;
    }
    // Right on a feed is not handled here, and on_tree_key() passes it on.
    if (!branch) return false;
    // One press does one step: on a closed category the first Right opens it and the second moves
    // to its first child. That move leaves selecting_ down, so an unseen feed gets its cue.
    if (!tree_->IsExpanded(item)) {
        tree_->Expand(item);
    } else {
        wxDataViewItemArray children;
        if (tree_->GetModel()->GetChildren(item, children) > 0) tree_->focus_item(children[0]);
    }
    return true;
}

// Delete and the context-menu key act on the selected feed; other keys go on as usual.
void main_screen::on_tree_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Arrows with a modifier fall through to the checks below and are skipped there. A handled
    // arrow is not skipped, or the native tree would act on the same press as well.
    if ((code == WXK_LEFT || code == WXK_RIGHT) && event.GetModifiers() == wxMOD_NONE &&
        event.GetEventObject() == tree_) {
        bool handled = false;
        frame_.guarded([&] { handled = walk_tree(code); });
        if (!handled) event.Skip();
        return;
    }
    const bool menu_key = is_context_menu_key(event);
    if (code != WXK_DELETE && !menu_key) return event.Skip();
    frame_.guarded([&] {
        if (code == WXK_DELETE) show_delete_screen();
        else show_action_menu();
    });
}

}  // namespace quillet::ui
