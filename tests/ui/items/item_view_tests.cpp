// The item view of a feed, driven through its handlers: opening, the entry list, the
// details pane and its menus, the filter and the way back.
#include "item_view_fixture.h"

#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/player/episode_actions.h"

#include "ui/screens/feeds/description_screen.h"

#include <wx/stattext.h>

namespace {

using namespace quillet;
using namespace quillet::testing;
using shown = dialog_answers::shown;
namespace fs = std::filesystem;


// The entries come in three shapes: two episodes that share a title, and a plain one with a
// summary and no link. Row texts cannot tell the first two apart, so the test also checks which
// entry a row stands for.
TEST_F(ItemView, OpeningShowsTheEntriesAndTheFirstEntrysDetailsAndMarksTheFeedSeen) {
    auto r = put_feed("k1", "Daily", {episode("Same", "http://h/1.mp3"), episode("Same", "http://h/2.mp3"),
                                      {{"title", "Other"}, {"summary", "<p>text</p>"}}});
    // The variable is a copy of the filed record, so the flag counts only once the record is put
    // back. It has to start as true, or the later checks that opening cleared it would prove
    // nothing.
    r.unseen = true;
    state.feeds.put(r);
    save_feed(state.store, "k1");
    open();
    // The feed is selected in the tree before it is opened, so that the way back has a selection
    // to keep.
    select("k1");
    dialog_answers answers;
    main().show_feed("k1");
    EXPECT_TRUE(answers.seen.empty());
    auto* view = top<ui::item_view>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->feed_key(), "k1");
    EXPECT_FALSE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), nullptr);

    EXPECT_EQ(entry_texts(*view), (std::vector<std::string>{"Same", "Same", "Other"}));
    EXPECT_EQ(view->entries().entry_at(1), 1u) << "two rows of one title stay two entries";
    EXPECT_EQ(view->entries().GetName(), "Feed Content");
    EXPECT_EQ(view->entries().GetColumn(0)->GetTitle(), "Feed Content");
    EXPECT_TRUE(view->entries().HasFocus());
    EXPECT_EQ(view->entries().row_of(view->entries().GetSelection()), 0);

    ASSERT_TRUE(view->detail_list());
    EXPECT_EQ(view->summary_field(), nullptr);
    EXPECT_EQ(view->detail_list()->GetName(), "Entry Content.");
    // The expected rows stand in byte order, where the capital of "Media" sorts before the
    // lower-case field names.
    EXPECT_EQ(detail_texts(*view), (std::vector<std::string>{"Media: http://h/1.mp3", "title: Same"}));
    EXPECT_EQ(view->detail_list()->GetSelectedRow(), 0);
    EXPECT_EQ(view->filter_button(), nullptr) << "no seasons, no filter";
    EXPECT_EQ(static_texts(*view), (std::vector<std::string>{"Daily channel", "Entry information."}));
    // An empty object means the table was read and holds nothing. A table that cannot be read
    // gives no value at all, as the corrupt-table test below expects.
    EXPECT_EQ(view->info_table(), ordered_json::object());

    select_entry(*view, 2);
    EXPECT_EQ(detail_texts(*view), (std::vector<std::string>{"summary: text", "title: Other"}));

    // The flag is checked twice, in the list held in memory and in the record on disk, since a
    // change to one does not prove a change to the other.
    EXPECT_FALSE(state.feeds.get("k1")->unseen);
    EXPECT_EQ(stored_record(r)["unseen"], false) << "saved before the view is shown";

    // Going back has to undo what opening did: the panel was hidden and the menu bar taken off the
    // frame, and both must return along with the tree's focus.
    view->back();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_EQ(selected(), "k1") << "the feed stays selected";
    EXPECT_TRUE(tree().HasFocus());
}

TEST_F(ItemView, FeedsThatCannotBeShownGiveTheirWarnings) {
    auto checking = put_feed("checking", "Checking", {episode("One", "http://h/1.mp3")});
    checking.check_running = true;
    state.feeds.put(checking);
    auto broken = put_feed("broken", "Broken", {});
    broken.category = "error";
    state.feeds.put(broken);
    // The parse for this feed goes to the store and not into the record, so the feed can open only
    // if the parse is read back from there.
    auto on_disk = record("on disk", "On disk", "rss", false);
    state.feeds.put(on_disk);
    parsed_feed stored;
    stored.status = 200;
    stored.feed = ordered_json{{"title", "From disk"}};
    stored.entries = std::vector<ordered_json>{{{"title", "Stored entry"}}};
    save_feed(state.store, "on disk", &stored);
    open();
    frame->pulse().stop();  // the check flag must stay as set
    ASSERT_TRUE(wait_for_workers());
    // Filed after the loader has run, which would check a feed without a parse.
    state.feeds.put(record("unloaded", "Unloaded", "rss", false));
    // Each case gives the key, the exact boxes expected in order, and whether an item view ends up
    // on top. A warning does not always mean refusal: the feed being checked warns and still
    // opens. The key "gone" was never filed, which is how a deleted feed looks to the window.
    const struct {
        const char* key;
        std::vector<shown> boxes;
        bool opens;
    } cases[] = {
        {"gone", {{"Warning.", "This feed has been deleted and can no longer be accessed."}}, false},
        {"checking",
         {{"Warning.", "This feed is currently being checked for updates by Quillet. This copy may not be the most recent."}},
         true},
        {"broken", {}, false},  // the edit screen opens instead
        {"unloaded", {{"Warning.", "This feed is still being loaded or was not accessible."}}, false},
        {"on disk", {}, true},
    };
    // A fresh dialog_answers for each case keeps the boxes of one feed out of the comparison for
    // the next.
    for (const auto& c : cases) {
        dialog_answers answers;
        main().show_feed(c.key);
        EXPECT_EQ(answers.seen, c.boxes) << c.key;
        auto* view = top<ui::item_view>();
        EXPECT_EQ(view != nullptr, c.opens) << c.key;
        if (std::string(c.key) == "broken") {
            EXPECT_TRUE(top<ui::edit_feed_screen>()) << "a feed in error is edited";
        }
        // Whatever the case opened, an item view or the edit screen, is closed here, so the next
        // case starts from the main screen and top() cannot find a leftover.
        frame->screens().close_to_bottom();
        EXPECT_TRUE(main_is_on_top()) << c.key;
    }
    EXPECT_TRUE(state.feeds.get("on disk")->feed) << "the parse read from disk is kept";
}

TEST_F(ItemView, AFeedWithoutEntriesShowsAnEmptyListThatStillGoesBack) {
    put_feed("k1", "Empty", {});
    open();
    auto& view = open_view("k1");
    EXPECT_EQ(view.entries().row_count(), 0);
    EXPECT_FALSE(view.entries().GetSelection().IsOk());
    EXPECT_EQ(view.detail_list()->row_count(), 0);
    EXPECT_EQ(view.filter_button(), nullptr);
    // Row 0 does not exist in either list. Both calls must do nothing: no menu appears and the
    // same view stays on top.
    view.activate_entry(0);
    view.activate_detail(0);
    EXPECT_EQ(top<ui::item_view>(), &view);
    EXPECT_TRUE(menus_shown.empty());
    press_key(view.entries(), WXK_BACK);
    EXPECT_TRUE(main_is_on_top());
}

TEST_F(ItemView, TheCompactSettingGivesPlainFeedsTheSummaryField) {
    put_feed("plain", "Plain", {{{"title", "A"}, {"summary", "<b>Bold</b> &amp; text"}}, {{"title", "B"}}}, "rss");
    put_feed("cast", "Cast", {episode("E", "http://h/e.mp3")}, "podcast");
    open();
    // The two loops cover all four pairs of setting and feed kind. One pair alone, compact with
    // the "rss" feed, gives the summary field; the podcast keeps its details list under either
    // setting.
    for (bool compact : {false, true}) {
        // The setting is changed before the view is opened, and each pass opens a new view, so no
        // view has to change its layout while it is open.
        state.settings.update([&](user_settings& s) { s.compact_item_view = compact; });
        for (const char* key : {"plain", "cast"}) {
            auto& view = open_view(key);
            const bool summary = compact && std::string(key) == "plain";
            EXPECT_EQ(view.summary_field() != nullptr, summary) << key << compact;
            // The two controls exclude each other: where the summary field exists the details list
            // is null, so code that uses either must check for it first.
            EXPECT_EQ(view.detail_list() == nullptr, summary) << key << compact;
            if (summary) {
                wxTextCtrl& field = *view.summary_field();
                // The tags are dropped and nothing stands where the entity was, so the spaces on
                // its two sides meet: hence two spaces between the words.
                EXPECT_EQ(field.GetValue(), "Bold  text");
                EXPECT_FALSE(field.IsEditable());
                EXPECT_TRUE(field.IsMultiLine()) << "a long text, on many lines";
                EXPECT_EQ(field.GetName(), "Summary.");
                select_entry(view, 1);
                EXPECT_EQ(field.GetValue(), "") << "an entry without a summary leaves it empty";
                view.activate_entry(1);  // no links: the focus goes to the details
                EXPECT_TRUE(field.HasFocus());
            }
            view.back();
        }
    }
}

TEST_F(ItemView, ACorruptInformationTableIsReportedAndLeftAsItIs) {
    auto r = put_feed("k1", "Daily", {episode("One", "http://h/1.mp3")});
    r.unseen = true;
    state.feeds.put(r);
    // The broken table is in place before the feed is opened, so the first read of it is the one
    // made on opening.
    const fs::path table = feed_folder(savepath, r) / "info.table";
    write_file(table, "{torn");
    open();
    dialog_answers answers;
    main().show_feed("k1");
    auto* view = top<ui::item_view>();
    ASSERT_TRUE(view) << "the view opens all the same";
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].caption, "Warning.");
    EXPECT_NE(answers.seen[0].message.find("could not be read"), std::string::npos);
    EXPECT_NE(answers.seen[0].message.find("It is left as it is"), std::string::npos);
    // The missing value is what tells the later calls that there is no table to work with. An
    // empty object here would let them hand out file names and write over the torn file.
    EXPECT_FALSE(view->info_table());
    EXPECT_FALSE(state.feeds.get("k1")->unseen);

    // This choice would be taken if an episode menu came up. The calls below must stop before
    // that.
    pick_from_menus("Download.");
    view->activate_entry(0);
    view->activate_detail(0);  // "Media: http://h/1.mp3"
    view->apply_filter({view::entry_filter::kind::downloaded, {}});
    EXPECT_TRUE(menus_shown.empty()) << "no episode menu without the table";
    // One box came from opening the view, and the three calls above add three more: 1 + 3 = 4.
    EXPECT_EQ(answers.seen.size(), 4u);
    EXPECT_EQ(entry_texts(*view), std::vector<std::string>{"One"}) << "the list stays as it was";
    // The file must still hold the same bytes. A table saved by any of these calls would have
    // replaced what the user might yet recover.
    EXPECT_EQ(read_file(table), "{torn");
}

// A table entry that names a file outside the downloads folder (here the feed's own
// record) is not taken for the episode's download.
TEST_F(ItemView, ATableEntryOutsideTheDownloadsFolderIsNoDownload) {
    auto r = put_feed("k1", "Daily", {episode("One", "http://h/1.mp3")});
    const fs::path folder = feed_folder(savepath, r);
    // The file has to exist. Taken from the downloads folder, "../url.dat" leads to it, so a check
    // for existence alone would call the episode downloaded and offer to play it.
    write_file(folder / "url.dat", "{}");
    write_file(folder / "info.table", R"({"http://h/1.mp3":"../url.dat"})");
    open();
    auto& view = open_view("k1");
    pick_from_menus("");
    view.activate_entry(0);
    ASSERT_EQ(menus_shown.size(), 1u);
    // "Download." in the second place shows that the entry was refused; a downloaded episode has
    // "Play." there.
    EXPECT_EQ(menus_shown[0], (std::vector<std::string>{"Stream http://h/1.mp3", "Download.", "Copy to Clipboard."}));
    EXPECT_EQ(read_info_table(folder)["http://h/1.mp3"], "One.mp3") << "the episode gets a name of its own";
}

TEST_F(ItemView, EnterOnAnEntryOffersItsFirstMediaAddressOrOpensItsFirstOtherLink) {
    // The first entry puts a web page before two media addresses, so the choice cannot be just the
    // first link. Its media address also carries a query, which must not hide the ".mp3" before
    // it. The "Web" entry declares an audio type on an address that does not look like media.
    auto r = put_feed("k1", "Daily",
                      {
                          {{"title", "Episode"},
                           {"links", {link("http://h/page", "text/html"), link("http://h/ep.mp3?x=1"), link("http://h/b.ogg")}}},
                          episode("Episode", "http://h/ep2.mp3"),
                          {{"title", "Web"}, {"links", {link("http://h/one", "audio/mpeg"), link("http://h/two")}}},
                          {{"title", "Mail"}, {"links", {link("mailto:me@h")}}},
                          {{"title", "No links"}},
                      });
    open();
    // The list takes in each address handed over, refused ones too. The outcome returned decides
    // which message the view gives, and no browser is started.
    std::vector<std::string> opened;
    frame->open_link = [&](const std::string& url) {
        opened.push_back(url);
        return url.starts_with("http") ? platform::open_outcome::opened : platform::open_outcome::not_web_address;
    };
    auto& view = open_view("k1");
    // The hook takes the chosen action with its episode and only records them, so nothing is
    // downloaded and the file has to be written by hand further down.
    std::vector<std::pair<ui::episode_action, ui::episode>> actions;
    frame->take_episode_action = [&](ui::episode_action a, const ui::episode& e) { actions.emplace_back(a, e); };
    pick_from_menus("Download.");
    dialog_answers answers;
    view.activate_entry(0);
    ASSERT_EQ(menus_shown.size(), 1u);
    EXPECT_EQ(menus_shown[0], (std::vector<std::string>{"Stream http://h/ep.mp3?x=1", "Download.", "Copy to Clipboard."}));
    ASSERT_EQ(actions.size(), 1u) << "the episode actions take it from here";
    EXPECT_EQ(actions[0].first, ui::episode_action::download);
    EXPECT_EQ(actions[0].second.url, "http://h/ep.mp3?x=1");
    EXPECT_EQ(actions[0].second.entry_index, 0u);
    EXPECT_EQ(actions[0].second.feed_key, "k1");
    EXPECT_TRUE(answers.seen.empty());
    const fs::path folder = feed_folder(savepath, r);
    // The file name is filed in the table although no download ran. It comes from the entry's
    // title, and the key is the full address with its query.
    EXPECT_EQ(read_info_table(folder)["http://h/ep.mp3?x=1"], "Episode.mp3");
    EXPECT_EQ((*view.info_table())["http://h/ep.mp3?x=1"], "Episode.mp3") << "the view keeps the feed's table";

    // Both entries are titled "Episode", and "Episode.mp3" is already taken in the table by the
    // first address. The second gets a number, so the two downloads cannot overwrite each other.
    view.activate_entry(1);
    EXPECT_EQ(read_info_table(folder)["http://h/ep2.mp3"], "Episode (2).mp3") << "one title, two files";

    // A file under the name kept in the table is what makes an episode count as downloaded, so the
    // same entry now offers "Play." in place of "Download.".
    write_file(folder / "downloads" / "Episode.mp3", "audio");
    pick_from_menus("");  // closed without a choice
    answers.seen.clear();
    view.activate_entry(0);
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"Stream http://h/ep.mp3?x=1", "Play.", "Copy to Clipboard."}));
    EXPECT_TRUE(answers.seen.empty());

    // The declared type "audio/mpeg" does not make this link an episode; the address decides here,
    // so it goes to the browser with no menu.
    view.activate_entry(2);
    EXPECT_EQ(opened, std::vector<std::string>{"http://h/one"}) << "no media address: the first other link opens";
    view.activate_entry(3);
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error.", "The link mailto:me@h is not a web address and was not opened."}}));
    // Three menus in all: entry 0, entry 1 and entry 0 again. Entries 2 and 3 went straight to the
    // link opener.
    EXPECT_EQ(menus_shown.size(), 3u);
    // The same entry is tried again with another outcome, to show that each failure has its own
    // message.
    frame->open_link = [](const std::string&) { return platform::open_outcome::no_browser; };
    answers.seen.clear();
    view.activate_entry(2);
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error.", "The link http://h/one could not be opened: no web browser "
                                                           "could be started."}}));

    view.activate_entry(4);
    EXPECT_TRUE(view.detail_list()->HasFocus());
}

TEST_F(ItemView, TheDetailsPaneOffersEpisodeActionsLinkMenusAndTheDescriptionView) {
    auto r = put_feed("k1", "Daily",
                      {
                          {{"title", "First"},
                           {"link", "http://site/first"},
                           {"links", {link("http://h/1.mp3"), link("http://site/first", "text/html"), link("/relative")}}},
                          episode("Second", "http://h/2.mp3"),
                      });
    open();
    std::vector<std::string> opened;
    frame->open_link = [&](const std::string& url) {
        opened.push_back(url);
        return platform::open_outcome::opened;
    };
    auto& view = open_view("k1");
    EXPECT_EQ(detail_texts(view), (std::vector<std::string>{"Media: http://h/1.mp3", "link: /relative",
                                                            "link: http://site/first", "link: http://site/first",
                                                            "title: First"}));
    const fs::path folder = feed_folder(savepath, r);
    pick_from_menus("");
    view.activate_detail(0);
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"Download.", "Stream.", "Copy to Clipboard."}));
    // The menu was closed without a choice, yet the name is already in the table. Showing the menu
    // is enough to file it.
    EXPECT_EQ(read_info_table(folder)["http://h/1.mp3"], "First.mp3");
    write_file(folder / "downloads" / "First.mp3", "audio");
    view.activate_detail(0);
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"Play.", "Redownload.", "Stream.", "Copy to Clipboard."}));
    std::vector<ui::episode_action> actions;
    frame->take_episode_action = [&](ui::episode_action a, const ui::episode& e) {
        actions.push_back(a);
        EXPECT_EQ(e.url, "http://h/1.mp3");
    };
    for (const char* choice : {"Play.", "Redownload.", "Stream."}) {
        pick_from_menus(choice);
        view.activate_detail(0);
    }
    EXPECT_EQ(actions, (std::vector<ui::episode_action>{ui::episode_action::play, ui::episode_action::redownload,
                                                         ui::episode_action::stream}));

    // Part of the label is enough to pick an item, which spares the test from repeating the
    // address that follows.
    pick_from_menus("Open link");
    view.activate_detail(2);
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"Open link in your browser. link= http://site/first",
                                                            "Copy link to clipboard. link= http://site/first"}));
    EXPECT_EQ(opened, std::vector<std::string>{"http://site/first"});

    // Neither row has a menu: "/relative" is no full web address and the title is plain text. Both
    // open the description view instead, and the count taken here shows afterwards that no menu
    // came up.
    const std::size_t menus = menus_shown.size();
    for (int row : {1, 4}) {
        // The focus is moved to the list and the row by hand, because the key acts on the focused
        // row and not on a row number passed in.
        view.detail_list()->SetFocus();
        view.detail_list()->focus_row(row);
        press_key(*view.detail_list(), WXK_MENU);  // the menu key acts as Enter does
        auto* description = top<ui::description_screen>();
        ASSERT_TRUE(description) << row;
        EXPECT_EQ(description->text_field().GetValue().utf8_string(), detail_texts(view)[static_cast<std::size_t>(row)]);
        description->close();
        EXPECT_EQ(top<ui::item_view>(), &view);
        EXPECT_TRUE(view.detail_list()->HasFocus()) << "back on the details pane";
    }
    EXPECT_EQ(menus_shown.size(), menus);

    // Another entry's episode is named after its own title.
    select_entry(view, 1);
    pick_from_menus("");
    view.activate_detail(0);
    EXPECT_EQ(read_info_table(folder)["http://h/2.mp3"], "Second.mp3");
}

TEST_F(ItemView, TheFilterNarrowsTheListToOneValueOrTheDownloadedEpisodesAndClearsAgain) {
    auto r = put_feed("k1", "Seasons",
                      {
                          season_episode("S1 full", "http://h/1.mp3", "1", "full"),
                          season_episode("S10 trailer", "http://h/10.mp3", "10", "trailer"),
                          season_episode("S2 bonus", "http://h/2.mp3", "2", "bonus"),
                          season_episode("S2 full", "http://h/2b.mp3", "2", "full"),
                          {{"title", "No audio"}, {"itunes_season", "2"}},
                      });
    // One episode is set up as already downloaded: its name is in the table and the file exists.
    // The name differs from the title, so the filter must go by the table and not by a name made
    // from the title.
    write_file(feed_folder(savepath, r) / "info.table", R"({"http://h/2b.mp3":"Kept name.mp3"})");
    write_file(feed_folder(savepath, r) / "downloads" / "Kept name.mp3", "audio");
    open();
    auto& view = open_view("k1");
    ASSERT_TRUE(view.filter_button());
    EXPECT_EQ(view.filter_button()->GetLabel(), "Filter.");

    pick_from_menus("2");
    view.show_filter_menu();
    // The values are sorted as text, so "10" stands before "2". Each appears once, though two
    // episodes share "full" and three entries share season 2.
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"Clear.", "Downloaded", "1", "10", "2", "bonus", "full",
                                                            "trailer"}));
    // "No audio" is listed too: the season is matched on the entry and needs no media link.
    EXPECT_EQ(entry_texts(view), (std::vector<std::string>{"S2 bonus", "S2 full", "No audio"}));
    // Rows 0, 1 and 2 now stand for entries 2, 3 and 4. Code that used the row number as the entry
    // index would show and act on the wrong episode.
    EXPECT_EQ(view.entries().entry_at(1), 3u);
    EXPECT_TRUE(view.entries().HasFocus());
    EXPECT_EQ(view.entries().row_of(view.entries().GetSelection()), 0);
    EXPECT_EQ(detail_texts(view).back(), "title: S2 bonus");
    select_entry(view, 1);
    EXPECT_EQ(detail_texts(view).back(), "title: S2 full") << "a row shows its own entry";
    pick_from_menus("Download.");
    view.activate_entry(1);
    EXPECT_EQ(menus_shown.back()[0], "Stream http://h/2b.mp3") << "and is acted on as its own entry";

    pick_from_menus("full");
    view.show_filter_menu();
    // "S1 full" was not in the season 2 list, so each filter starts from the whole feed and does
    // not narrow the one before it.
    EXPECT_EQ(entry_texts(view), (std::vector<std::string>{"S1 full", "S2 full"}));
    EXPECT_EQ(view.filter(), (view::entry_filter{view::entry_filter::kind::value, "full"}));

    pick_from_menus("Downloaded");
    view.show_filter_menu();
    EXPECT_EQ(entry_texts(view), std::vector<std::string>{"S2 full"});
    const auto table = read_info_table(feed_folder(savepath, r));
    EXPECT_EQ(table["http://h/1.mp3"], "S1 full.mp3") << "every audio episode now has its name";
    // Four of the five entries have an audio address: the one named beforehand and three named
    // now. The fifth has no link and gets no name.
    EXPECT_EQ(table.size(), 4u);

    // The file goes but its table entry stays. Choosing "Downloaded" again must look at the disk
    // afresh, and so it finds no row.
    fs::remove(feed_folder(savepath, r) / "downloads" / "Kept name.mp3");
    view.show_filter_menu();
    EXPECT_EQ(view.entries().row_count(), 0);
    EXPECT_EQ(detail_texts(view).back(), "title: S2 full") << "with no row the details stay";
    EXPECT_TRUE(view.entries().HasFocus());

    pick_from_menus("Clear.");
    view.show_filter_menu();
    EXPECT_EQ(entry_texts(view).size(), 5u);
    // With the filter cleared, row and entry index agree again, and the selection is back on the
    // first entry.
    EXPECT_EQ(view.entries().entry_at(4), 4u);
    EXPECT_EQ(view.filter().what, view::entry_filter::kind::everything);
    EXPECT_EQ(detail_texts(view).back(), "title: S1 full");

    pick_from_menus("");
    view.show_filter_menu();
    EXPECT_EQ(entry_texts(view).size(), 5u) << "a menu closed without a choice changes nothing";
}

TEST_F(ItemView, TheViewKeepsTheParseItOpenedWithWhileACheckFilesANewOne) {
    put_feed("k1", "Daily", {episode("Old first", "http://h/old1.mp3"), episode("Old second", "http://h/old2.mp3")});
    open();
    auto& view = open_view("k1");
    // The address of the parse is kept so that the comparison below is about the same object, not
    // one with equal content.
    const parsed_feed* opened_with = &view.feed();
    parsed_feed newer;
    newer.status = 200;
    newer.feed = ordered_json{{"title", "Daily"}};
    newer.entries = std::vector<ordered_json>{episode("New", "http://h/new.mp3")};
    // The record gets a new shared parse while the view is open. The old one must stay alive
    // through the view, or its entries would be read after they are gone.
    state.feeds.update("k1", [&](feed_record& r) { r.feed = std::make_shared<const parsed_feed>(newer); });
    // The new parse has a single entry, so row 1 exists only in the old one. A view that looked
    // the feed up again would reach past the end.
    select_entry(view, 1);
    EXPECT_EQ(&view.feed(), opened_with);
    EXPECT_EQ(detail_texts(view).back(), "title: Old second");
    pick_from_menus("");
    view.activate_entry(1);
    EXPECT_EQ(menus_shown.back()[0], "Stream http://h/old2.mp3");
}

TEST_F(ItemView, TheRecentListOpensItsFeed) {
    put_feed("k1", "Daily", {episode("News", "http://h/1.mp3")});
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Daily: News", "k1"}}; });
    open();
    // The focus is put on the recent list before the feed is opened, since that is where going
    // back has to return it, and not to the tree.
    main().recent_list().SetFocus();
    main().open_recent(0);
    auto* view = top<ui::item_view>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->feed_key(), "k1");
    press_key(view->entries(), WXK_BACK);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(main().recent_list().HasFocus()) << "back where the user came from";
}

TEST_F(ItemView, BadEntriesOpenWithoutHarm) {
    // 1 << 20 is 1,048,576 characters, far more than a list row can usefully show.
    const std::string megabyte(1 << 20, 'x');
    put_feed("k1", "Odd",
             {
                 {{"summary", "<p>" + megabyte + "</p>"}},
                 {{"title", "\x01\x02\ttab\r\nnew"}},
                 {{"title", "\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\xae" "evil"}},
                 {{"title", "links"}, {"links", {{{"type", "audio/mpeg"}}, {{"href", 5}}, "not a link"}}},
                 {{"title", ""}, {"itunes_episodetype", 7}},
             });
    open();
    auto& view = open_view("k1");
    // The override characters that could make a title read as something else are not shown.
    const std::string without_override = "\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d evil";
    // An entry without a usable title is numbered from the end: of five entries the first becomes
    // "Item 5" and the last "Item 1". Control characters become one space each, so the three
    // before "tab" give three spaces and the line break gives two.
    EXPECT_EQ(entry_texts(view), (std::vector<std::string>{"Item 5", "   tab  new", without_override, "links", "Item 1"}));
    // The row behind the list keeps the whole text, 9 + 1,048,576 characters, while the list shows
    // a short form of it.
    EXPECT_EQ(view.detail_rows().front().size(), std::string("summary: ").size() + megabyte.size());
    // The cut comes after 2000 characters, 9 for "summary: " and 1991 of the text, and an ellipsis
    // follows.
    EXPECT_EQ(detail_texts(view).front(), "summary: " + std::string(1991, 'x') + "\xe2\x80\xa6") << "shown cut";
    select_entry(view, 2);
    EXPECT_EQ(detail_texts(view), std::vector<std::string>{"title: " + without_override});
    select_entry(view, 3);
    // The three items give two rows: an audio type without an address is an empty "Media: ", a
    // number as address is an empty "link: ", and the bare string gives none.
    EXPECT_EQ(detail_texts(view), (std::vector<std::string>{"Media: ", "link: ", "title: links"}));
    pick_from_menus("");
    view.activate_entry(3);
    EXPECT_TRUE(menus_shown.empty());
    EXPECT_TRUE(view.detail_list()->HasFocus()) << "no usable link: the details get the focus";
    EXPECT_TRUE(view.filter_button()) << "an episode type, even as a number";
    view.back();
}

TEST_F(ItemView, ScreenReaderSeesTheViewNamedAndReadsItsRows) {
    state.run.version = "items-" + std::to_string(getpid());
    // The third episode has a season, which gives the view its filter button, so the check for
    // unnamed controls covers that button too.
    put_feed("k1", "Daily", {episode("First episode", "http://h/1.mp3"), episode("Second episode", "http://h/2.mp3"),
                             season_episode("Third", "http://h/3.mp3", "1", "full")});
    open();
    // The helpers below look at the window from outside and are given its title to find it by.
    const std::string title = frame->GetTitle().utf8_string();
    open_view("k1");
    // The window needs time to handle its events before it is read from outside; without this the
    // rows might not be there yet.
    pump_for(200);
    const auto unnamed = unnamed_focusable_controls(title);
    EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
    EXPECT_EQ(readable_rows(title, "Feed Content", 3),
              (std::vector<std::string>{"First episode", "Second episode", "Third"}));
    EXPECT_EQ(readable_rows(title, "Entry Content.", 2),
              (std::vector<std::string>{"Media: http://h/1.mp3", "title: First episode"}));

    // The second round is for the summary field, which the first view does not have. The setting
    // takes effect with the next view opened, so the first is left before the plain feed is shown.
    state.settings.update([](user_settings& s) { s.compact_item_view = true; });
    put_feed("k2", "Plain", {{{"title", "A"}, {"summary", "Plain text"}}}, "rss");
    top<ui::item_view>()->back();
    open_view("k2");
    pump_for(200);
    const auto unnamed_compact = unnamed_focusable_controls(title);
    EXPECT_TRUE(unnamed_compact.empty()) << ::testing::PrintToString(unnamed_compact);
}

}  // namespace
