// The feed action menu: every per-feed command, and the list-level ones.
#include "core/wxf.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

namespace quillet {

std::vector<std::string> Mywin::action_labels() {
    const wxDataViewItem item = feeds->GetSelection();
    if (!item.IsOk()) return {};
    if (!feed_tree::is_feed(item))
        return {"Add new feed.", "Add several new feeds.", "Import feeds from a .OPML file.",
                "Save your feeds to a .OPML file."};
    const std::string key = feed_tree::key_of(item);
    load_feed(key);  // the commands find the parse in the record
    const auto r = g.feeds.get(key);
    if (!r) return {};
    return {r->unseen ? "Mark as read." : "Mark as unread.",
            r->noupdate ? "Remove block on updating." : "Block from updating.",
            "Edit.",
            "Rename.",
            "Delete.",
            "Recategorise feed.",
            "View Feed Info",
            "View Feed Description.",
            "View Feed Status.",
            "Download entire archive.",
            "Force update of feed.",
            "Change feed update regularity."};
}

void Mywin::actionmenu(wxCommandEvent&) {
    const auto labels = action_labels();
    if (!labels.empty()) show_popup(action_ids_, labels, &Mywin::onPopup6);
}

void Mywin::onPopup6(wxCommandEvent& event) {
    const std::string label = label_of_popup_item(event.GetId());
    if (!label.empty()) run_action(label);
}

// Each command acts on the feed_key kept with the selected leaf, never on a name looked up again.
void Mywin::run_action(const std::string& label) {
    wxCommandEvent event;
    const auto key = selected_feed();
    const auto change = [&](const std::function<void(feed_record&)>& fn) {
        return key && g.feeds.update(*key, fn);
    };
    // The commands that check the selection first.
    const auto guard = [&] {
        if (!feeds->GetSelection().IsOk()) tell("Error.", "Select a feed first.");
        return key.has_value();
    };

    if (label == "Remove block on updating.") {
        if (!change([](feed_record& r) {
                r.last_check = 0;
                r.noupdate = false;
            }))
            return;
        tell("Great!", "The feed will now begin to check for updates.");
        wxf::savefeed(*key);
    } else if (label == "Mark as unread." || label == "Mark as read.") {
        const bool unseen = label == "Mark as unread.";
        if (change([&](feed_record& r) { r.unseen = unseen; })) wxf::savefeed(*key);
    } else if (label == "Block from updating.") {
        // Far in the future; a running check leaves last_check alone once noupdate is set.
        if (!change([](feed_record& r) {
                r.last_check = wxf::now() * 2;
                r.noupdate = true;
            }))
            return;
        wxf::savefeed(*key);
        tell("Great!", "The feed will no longer check for updates.");
    } else if (label == "Delete.") {
        confirmscreen(event);
    } else if (label == "Rename.") {
        if (key) rename_feed(*key);
    } else if (label == "Change feed update regularity.") {
        regularity();
    } else if (label == "Recategorise feed.") {
        if (guard()) recat(*key);
    } else if (label == "View Feed Description.") {
        if (guard()) describe_feed(*key);
    } else if (label == "View Feed Info") {
        if (guard()) feedinfo(*load_feed(*key), 1);
    } else if (label == "Force update of feed.") {
        if (!guard()) return;
        const auto r = g.feeds.get(*key);
        if (!r) return;
        // A blocked feed keeps its far due time, so it gets one check of its own.
        if (r->noupdate) return wxf::update_feed(*key);
        change([](feed_record& rec) { rec.last_check = 0; });
        time_timer->Start(1000);
    } else {
        // Edit, status, archive download, adding, import and export have screens still to come.
        not_available(event);
    }
}

void Mywin::rename_feed(const std::string& key) {
    const auto r = g.feeds.get(key);
    if (!r) return;
    const auto answer = ask("Please enter the new name for this feed.", wxString::FromUTF8(r->show_as));
    if (!answer) return;  // cancelled: nothing changes
    if (answer->empty()) return tell("Error!", "The feed must have a name.");
    const std::string old = r->show_as;
    // Only this feed's entries: another feed's text may hold the same words.
    if (!old.empty())
        g.with_settings([&](settings& s) {
            for (auto& entry : s.recentlist)
                if (entry.feed_key == key) entry.text = wxe::replace_all(entry.text, old, *answer);
        });
    g.feeds.update(key, [&](feed_record& rec) { rec.show_as = *answer; });
    update_recents();
    fillfeeds();
    wxf::savefeed(key);
}

void Mywin::describe_feed(const std::string& key) {
    const auto parse = load_feed(key);
    if (!parse->feed) return;  // the placeholder has no channel
    // The parser files a channel's own description as "subtitle".
    for (const char* field : {"description", "summary", "subtitle"}) {
        const auto it = parse->feed->find(field);
        if (it == parse->feed->end() || it->is_null()) continue;
        return htmllook(it->is_string() ? it->get<std::string>() : it->dump(), 1);
    }
    tell("Error.", "No description could be retrieved.");
}

}  // namespace quillet
