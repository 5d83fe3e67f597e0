// A main window with feeds whose parses the item view shows, and helpers that read the
// view's lists and drive its events.
#pragma once

#include "ui_fixture.h"

#include "core/store/info_table.h"
#include "ui/screens/items/entry_list.h"
#include "ui/screens/items/item_view.h"

#include <wx/stattext.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillet::testing {

// Call put_feed() to add feeds and the base's open() to build the window before using open_view().
// The events are sent directly to the controls, so no real keyboard is needed.
class ItemView : public WindowTest {
protected:
    // An empty type leaves the key out altogether, giving a link that states no type rather than a
    // blank one.
    static ordered_json link(const std::string& href, const std::string& type = "") {
        ordered_json l{{"href", href}, {"rel", "enclosure"}};
        if (!type.empty()) l["type"] = type;
        return l;
    }
    static ordered_json episode(const std::string& title, const std::string& url) {
        // The braces around link() make a one-element array, while the pairs led by a string make
        // an object.
        return {{"title", title}, {"links", {link(url, "audio/mpeg")}}};
    }
    static ordered_json season_episode(const std::string& title, const std::string& url, const std::string& season,
                                       const std::string& type) {
        auto e = episode(title, url);
        e["itunes_season"] = season;
        e["itunes_episodetype"] = type;
        return e;
    }

    // Files a feed with these entries and makes its folder.
    feed_record put_feed(const std::string& key, const std::string& name, std::vector<ordered_json> entries,
                         const std::string& category = "podcast") {
        auto r = record(key, name, category);
        parsed_feed f;
        f.status = 200;
        // The channel title differs from the record's name, so a test can tell which of the two is
        // shown.
        f.feed = ordered_json{{"title", name + " channel"}};
        f.entries = std::move(entries);
        // The parse is shared as const, so it has to be complete before this line.
        r.feed = std::make_shared<const parsed_feed>(std::move(f));
        state.feeds.put(r);
        // Also creates the feed's own folder on the way, and does no harm if it already exists.
        std::filesystem::create_directories(feed_folder(savepath, r) / "downloads");
        // A copy as of now: later changes to the stored record do not show in it, but it still
        // serves to locate the folder.
        return r;
    }

    ui::item_view& open_view(const std::string& key) {
        main().show_feed(key);
        auto* view = top<ui::item_view>();
        // A reference cannot be null, so a view that failed to open ends the test here with the
        // key in the message.
        if (!view) throw std::runtime_error("no item view for " + key);
        return *view;
    }

    ordered_json stored_record(const feed_record& r) {
        return ordered_json::parse(read_file(feed_folder(savepath, r) / "url.dat"));
    }

    static std::vector<std::string> entry_texts(ui::item_view& view) {
        std::vector<std::string> out;
        for (int i = 0; i < view.entries().row_count(); ++i) out.push_back(view.entries().row_text(i).utf8_string());
        return out;
    }
    // What the details list shows.
    static std::vector<std::string> detail_texts(ui::item_view& view) {
        std::vector<std::string> out;
        for (int i = 0; i < view.detail_list()->row_count(); ++i)
            out.push_back(view.detail_list()->row_text(i).utf8_string());
        return out;
    }
    static std::vector<std::string> static_texts(ui::item_view& view) {
        std::vector<std::string> out;
        // Looks only at the panel's direct children; labels nested in another window are not
        // found.
        for (wxWindow* child : view.panel()->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) out.push_back(text->GetLabel().utf8_string());
        return out;
    }

    // Moves the entry list's selection as the user does, selection event included.
    static void select_entry(ui::item_view& view, int row) {
        view.entries().focus_row(row);
        // Changing the selection from code does not send this event, so it is sent by hand. It
        // must follow focus_row(), because it carries the new selection.
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, &view.entries(), view.entries().GetSelection());
        view.entries().ProcessWindowEvent(event);
    }
    static void press_key(wxWindow& w, int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        // Names the control as the sender, for handlers that ask the event where it came from.
        key.SetEventObject(&w);
        w.GetEventHandler()->ProcessEvent(key);
    }
};

}  // namespace quillet::testing
