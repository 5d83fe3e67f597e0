/*
 * Works out which actions fit the tree's selection, gives them their labels and carries out the
 * one chosen. offered_actions reads the record to build the menu, and run_feed_action looks the
 * selection up again when the choice is made. Small changes are made here, first to the record in
 * state.feeds and then, if they are to last, in the store through save_feed. Larger tasks go to
 * screens and commands of their own.
 */
#include "ui/screens/main/feed_actions.h"

#include "core/engine/feed_checker.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "core/view/feed_status.h"
#include "core/view/feed_text.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/exchange/add_several_screen.h"
#include "ui/screens/exchange/export_commands.h"
#include "ui/screens/exchange/import_commands.h"
#include "ui/screens/downloads/archive_setup.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/category_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/interval_screen.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/feed_tree.h"

namespace quillet::ui {

std::string label_of(feed_action action) {
    using enum feed_action;
    // There is no default case, so a compiler that warns about switches can point out an action
    // without a label. The empty string at the end covers a value outside the enumeration.
    switch (action) {
        case mark_read: return "Mark as read.";
        case mark_unread: return "Mark as unread.";
        case block: return "Block from updating.";
        case unblock: return "Remove block on updating.";
        case edit: return "Edit.";
        case rename: return "Rename.";
        case remove: return "Delete.";
        case recategorise: return "Recategorise feed.";
        case show_info: return "View Feed Info";
        case show_description: return "View Feed Description.";
        case show_status: return "View Feed Status.";
        case download_archive: return "Download entire archive.";
        case force_update: return "Force update of feed.";
        case change_interval: return "Change feed update regularity.";
        case add_feed: return "Add new feed.";
        case add_several_feeds: return "Add several new feeds.";
        case import_opml: return "Import feeds from a .OPML file.";
        case export_opml: return "Save your feeds to a .OPML file.";
    }
    return {};
}

std::vector<feed_action> offered_actions(app_state& state, const feed_tree& tree) {
    using enum feed_action;
    const wxDataViewItem item = tree.GetSelection();
    if (!item.IsOk()) return {};
    if (!feed_tree::is_feed(item)) return {add_feed, add_several_feeds, import_opml, export_opml};
    const std::string key = feed_tree::key_of(item);
    const auto r = state.feeds.get(key);
    // A leaf can still be in the tree when its record is gone; it then offers nothing.
    if (!r) return {};
    // The commands read the record's summary; one the loader has not reached yet comes from the cache.
    if (!r->feed) cached_feed(state.store, key);
    // The first two places depend on the record: an unseen feed that is not blocked gets "Mark as
    // read." and "Block from updating.", then the ten actions that every feed has.
    return {r->unseen ? mark_read : mark_unread,
            r->blocked ? unblock : block,
            edit,
            rename,
            remove,
            recategorise,
            show_info,
            show_description,
            show_status,
            download_archive,
            force_update,
            change_interval};
}

namespace {
void rename_feed(main_frame& frame, const std::string& key) {
    app_state& state = frame.state();
    const auto r = state.feeds.get(key);
    if (!r) return;
    const auto answer = frame.ask("Please enter the new name for this feed.", wxString::FromUTF8(r->display_name));
    if (!answer) return;  // cancelled: nothing changes
    if (answer->empty()) return frame.tell("Error!", "The feed must have a name.");
    // Kept so that the old name can be found in the recent changes. An empty one gives nothing to
    // search for, so that step is skipped.
    const std::string old = r->display_name;
    // Only this feed's entries: another feed's text may hold the same words.
    if (!old.empty())
        state.settings.update([&](user_settings& s) {
            // When "News" becomes "Daily", a line of this feed that reads "News: two items" turns
            // into "Daily: two items".
            for (auto& entry : s.recent_changes)
                if (entry.feed_key == key) entry.text = view::replace_all(entry.text, old, *answer);
        });
    state.feeds.update(key, [&](feed_record& rec) { rec.display_name = *answer; });
    // Both redraws follow the updates, so they can pick up the new name. Saving comes last: if it
    // throws, the window already matches the record in memory.
    frame.home().redraw_recent_changes();
    frame.home().redraw_tree();
    save_feed(state.store, key);
}

void describe_feed(main_frame& frame, const std::string& key) {
    const auto parse = feed_or_placeholder(frame.state().store, key);
    if (!parse->feed) return;  // the placeholder has no channel
    // The parser files a channel's own description as "subtitle".
    for (const char* field : {"description", "summary", "subtitle"}) {
        // The first field that is present and not null wins, so a null description falls through
        // to the summary. An empty string counts as present.
        const auto it = parse->feed->find(field);
        if (it == parse->feed->end() || it->is_null()) continue;
        // Asking a JSON value that is not a string for one would throw, so such a value is shown
        // as its JSON text.
        frame.screens().open<description_screen>(frame, it->is_string() ? it->get<std::string>() : it->dump());
        return;
    }
    frame.tell("Error.", "No description could be retrieved.");
}

void update_now(main_frame& frame, const std::string& key) {
    app_state& state = frame.state();
    const auto r = state.feeds.get(key);
    if (!r) return;
    // A blocked feed keeps its far due time, so it gets one check of its own.
    if (r->blocked) {
        state.checks.request(key);
        return;
    }
    // Zero lies before any present time, so the feed is overdue at once. This change is not saved
    // here.
    state.feeds.update(key, [](feed_record& rec) { rec.next_check_due = 0; });
    frame.pulse().start();
}
}  // namespace

void run_feed_action(main_frame& frame, feed_action action) {
    using enum feed_action;
    app_state& state = frame.state();
    main_screen& home = frame.home();
    // Read once, so that the change, the save and the message of one action all concern the same
    // feed.
    const auto selected = home.selected_feed();
    const auto change = [&](const std::function<void(feed_record&)>& fn) {
        // False without a selection or when the update reports failure; the callers then neither
        // save nor announce anything.
        return selected && state.feeds.update(*selected, fn);
    };
    switch (action) {
        case unblock:
            if (!change([](feed_record& r) {
                    // Blocking left a due time far ahead. Lifting the block alone would keep the
                    // feed waiting for it, so the time is reset as well.
                    r.next_check_due = 0;
                    r.blocked = false;
                }))
                return;
            frame.tell("Great!", "The feed will now begin to check for updates.");
            return save_feed(state.store, *selected);
        case mark_read:
        case mark_unread:
            // Serves both cases: the comparison gives true for mark_unread and false for
            // mark_read.
            if (change([&](feed_record& r) { r.unseen = action == mark_unread; })) save_feed(state.store, *selected);
            return;
        case block:
            // Far in the future; a running check leaves the due time alone once the block is set.
            if (!change([](feed_record& r) {
                    // At 1,700,000,000 seconds the due time becomes 3,400,000,000, about 54 years
                    // ahead.
                    r.next_check_due = epoch_seconds() * 2;
                    r.blocked = true;
                }))
                return;
            save_feed(state.store, *selected);
            return frame.tell("Great!", "The feed will no longer check for updates.");
        case remove: return home.show_delete_screen();
        case rename:
            if (selected) rename_feed(frame, *selected);
            return;
        case change_interval:
            if (const auto key = home.feed_for_command()) frame.screens().open<interval_screen>(frame, *key);
            return;
        case recategorise:
            if (const auto key = home.feed_for_command()) frame.screens().open<category_screen>(frame, *key);
            return;
        case show_description:
            if (const auto key = home.feed_for_command()) describe_feed(frame, *key);
            return;
        case show_info:
            // The result is dereferenced without a test, which relies on the placeholder standing
            // in when there is no parse.
            if (const auto key = home.feed_for_command())
                frame.screens().open<feed_info_screen>(frame, *feed_or_placeholder(state.store, *key));
            return;
        case force_update:
            if (const auto key = home.feed_for_command()) update_now(frame, *key);
            return;
        case edit:
            if (selected) open_edit_feed(frame, *selected);
            return;
        case show_status:
            // Without a selection, or with the record gone, r is empty and no message appears.
            if (const auto r = selected ? state.feeds.get(*selected) : std::nullopt)
                frame.tell("Information for feed:", wxString::FromUTF8(view::feed_status_text(*r)));
            return;
        // The cast drops the screen that open returns, so the call can stand in the return of a
        // void function.
        case add_feed: return (void)frame.screens().open<add_feed_screen>(frame);
        case add_several_feeds: return (void)frame.screens().open<add_several_screen>(frame);
        case import_opml: return import_feed_list(frame);
        case export_opml: return save_feed_list_as_opml(frame);
        case download_archive: return download_entire_archive(frame);
    }
}

}  // namespace quillet::ui
