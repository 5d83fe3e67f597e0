// The feed action menu: what can be done with the feed selected in the tree, or with
// the feed list when a category or the root is selected.
#pragma once

#include <string>
#include <vector>

namespace quillet {
class app_state;
}

namespace quillet::ui {

class feed_tree;
class main_frame;

enum class feed_action {
    mark_read,
    mark_unread,
    block,
    unblock,
    edit,
    rename,
    remove,
    recategorise,
    show_info,
    show_description,
    show_status,
    download_archive,
    force_update,
    change_interval,
    add_feed,
    add_several_feeds,
    import_opml,
    export_opml,
};

std::string label_of(feed_action action);
// The actions for the tree's selection, in menu order; none without a selection.
std::vector<feed_action> offered_actions(app_state& state, const feed_tree& tree);
// Carries the action out on the feed kept with the selected leaf.
void run_feed_action(main_frame& frame, feed_action action);

}  // namespace quillet::ui
